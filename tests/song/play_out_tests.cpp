// How a render ends: what sounds past the music's end plays out for the
// tail, then everything still sounding is ended.
#include "song/play_out.h"

#include <cmath>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The defaulted comparison is exact on seconds as well as bytes, so a message must come back at
// precisely the time written in the case.
struct Event {
    double seconds;
    Bytes bytes;
    bool operator==(const Event&) const = default;
};

// A case feeds in events with a tail in seconds counted from the music's end; expected and the
// last field, the length of the render, are what must come out.
struct PlayOutCase {
    const char* name;
    std::vector<Event> events;
    double tail;
    std::vector<Event> expected; // the music ends at 2 s
    double seconds;
};

class PlayOutTest : public ::testing::TestWithParam<PlayOutCase> {};

// At 120 BPM, 480 ticks a quarter: a second is 960 ticks.
TEST_P(PlayOutTest, EndsEveryNoteAndLiftsEveryPedal) {
    const PlayOutCase& c = GetParam();
    std::vector<TimedMidi> events;
    for (const Event& e : c.events) {
        // Ticks follow from seconds at the tempo given below: 2.5 s becomes tick 2400.
        events.push_back({e.seconds, gmpi::midi::MessageBytes(std::span<const std::uint8_t>(e.bytes)),
                          std::llround(e.seconds * 960)});
    }
    // With the end fixed at 2.0 s, a tail of 2 reaches 4 s: a note-on at 4.5 s is dropped, and the
    // three notes still held get note-offs of velocity 64 at 4 s.
    const PlayedOut out = playedOut(std::move(events), 2.0, c.tail, TempoMap(120), 480);
    std::vector<Event> got;
    for (const TimedMidi& e : out.events) {
        got.push_back({e.seconds, Bytes(e.bytes.begin(), e.bytes.end())});
        // Messages added at the tail's end have no input tick to carry over, so this holds them to
        // the same rule: 4 s must give tick 3840.
        EXPECT_EQ(e.tick, std::llround(e.seconds * 960));
    }
    EXPECT_EQ(got, c.expected);
    // The tail is a limit, not a fixed length: a tail of 10 could reach 12 s, yet when the last
    // note ends at 3.5 s and nothing follows, the render is 3.5 s long.
    EXPECT_DOUBLE_EQ(out.seconds, c.seconds);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, PlayOutTest, ::testing::Values(
    PlayOutCase{"NothingSoundsAtTheEnd", {{0, {0x90, 60, 100}}, {1, {0x80, 60, 0}}}, 10,
                {{0, {0x90, 60, 100}}, {1, {0x80, 60, 0}}}, 2},
    PlayOutCase{"ANoteEndsInTheTail", {{1, {0x91, 60, 100}}, {3.5, {0x81, 60, 0}}}, 10,
                {{1, {0x91, 60, 100}}, {3.5, {0x81, 60, 0}}}, 3.5},
    PlayOutCase{"ANoteOnOfVelocity0EndsItToo", {{1, {0x90, 60, 100}}, {2.5, {0x90, 60, 0}}}, 10,
                {{1, {0x90, 60, 100}}, {2.5, {0x90, 60, 0}}}, 2.5},
    // An echo past the end is the plugin's tail: it plays, up to the tail's end.
    PlayOutCase{"WhatComesInTheTailPlays", {{1, {0x90, 60, 100}}, {1.5, {0x80, 60, 0}}, {2.5, {0x90, 60, 50}},
                                            {2.7, {0x80, 60, 0}}}, 10,
                {{1, {0x90, 60, 100}}, {1.5, {0x80, 60, 0}}, {2.5, {0x90, 60, 50}}, {2.7, {0x80, 60, 0}}}, 2.7},
    PlayOutCase{"StillSoundingAtTheTailsEndIsEnded",
                {{1, {0x92, 60, 100}}, {1, {0x92, 64, 100}}, {3, {0x92, 67, 100}}, {4.5, {0x92, 72, 100}}}, 2,
                {{1, {0x92, 60, 100}}, {1, {0x92, 64, 100}}, {3, {0x92, 67, 100}},
                 {4, {0x82, 60, 64}}, {4, {0x82, 64, 64}}, {4, {0x82, 67, 64}}}, 4},
    PlayOutCase{"NoTailEndsThemAtTheEnd", {{1, {0x90, 60, 100}}, {2.5, {0x80, 60, 0}}}, 0,
                {{1, {0x90, 60, 100}}, {2, {0x80, 60, 64}}}, 2},
    PlayOutCase{"APedalDownIsLifted", {{1, {0xB3, 64, 127}}, {1, {0x93, 60, 100}}, {1.5, {0x83, 60, 0}}}, 1,
                {{1, {0xB3, 64, 127}}, {1, {0x93, 60, 100}}, {1.5, {0x83, 60, 0}}, {3, {0xB3, 64, 0}}}, 3}),
    [](const ::testing::TestParamInfo<PlayOutCase>& info) { return info.param.name; });
// clang-format on

} // namespace
