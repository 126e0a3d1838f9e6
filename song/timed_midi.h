#pragma once

#include <cstdint>

#include "midi/message_bytes.h"

// A MIDI 1.0 message at a time in seconds from the start, and at its tick
// where it has one: its exact place on the song's grid (ticks at the song's
// resolution), which a time in seconds cannot give back.
struct TimedMidi {
    double seconds;
    gmpi::midi::MessageBytes bytes;
    std::int64_t tick = -1; // -1: none; placed by its time on the tempo map
};

// For stable sorts and merges: events at one time keep their order.
inline bool byTime(const TimedMidi& a, const TimedMidi& b) { return a.seconds < b.seconds; }
