#pragma once

#include <cstdint>
#include <vector>

// MIDI 1.0 input at a time in seconds from the start.
struct TimedMidi {
    double seconds;
    std::vector<std::uint8_t> bytes;
};

// The built-in phrase: five bars of held chords at the given tempo, the
// third on the hold pedal (keys released early, sustained to the bar's end).
std::vector<TimedMidi> builtInPhrase(double bpm);
