#pragma once

// Controllers (0 to 119, on any channel; -1 for none) that steer a live
// run, their range spread over the choices: Mode's and Octave's values, the
// rates; a Reset, and the latch turned on or off, when the value rises past
// the middle.
struct Steering {
    int mode = -1;
    int octaves = -1;
    int rate = -1;
    int reset = -1;
    int latch = -1;
    bool operator==(const Steering&) const = default;
};
