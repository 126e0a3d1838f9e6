#pragma once

#include <cstdint>
#include <vector>

#include "midi/midi1.h"

// A MIDI 1.0 message at a time in seconds from the start, and at its tick
// where it has one: its exact place on the song's grid (ticks at the song's
// resolution), which a time in seconds cannot give back.
struct TimedMidi {
    double seconds;
    std::vector<std::uint8_t> bytes;
    std::int64_t tick = -1; // -1: none; placed by its time on the tempo map
};

inline std::vector<std::uint8_t> bytesOf(const gmpi::midi1::Message& message) {
    return {message.bytes.begin(), message.bytes.begin() + message.size};
}

// For stable sorts: events at one time keep their order.
inline bool byTime(const TimedMidi& a, const TimedMidi& b) { return a.seconds < b.seconds; }
