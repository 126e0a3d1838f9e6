#pragma once

#include <cstdint>
#include <vector>

// A MIDI 1.0 message at a time in seconds from the start.
struct TimedMidi {
    double seconds;
    std::vector<std::uint8_t> bytes;
};
