#include "song/midi_song.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(MidiSongTest, MergedIsByTimeAndKeepsTrackOrderAtOneTime) {
    MidiSong song;
    song.tracks = {{"a", {{0.0, {0x90, 60, 1}}, {1.0, {0x80, 60, 0}}}},
                   {"b", {{0.5, {0x91, 62, 1}}, {1.0, {0x81, 62, 0}}}},
                   {"c", {{0.0, {0x92, 64, 1}}}}};
    std::vector<Bytes> order;
    for (const TimedMidi& event : song.merged()) {
        order.push_back(event.bytes);
    }
    EXPECT_EQ(order, (std::vector<Bytes>{{0x90, 60, 1}, {0x92, 64, 1}, {0x91, 62, 1}, {0x80, 60, 0}, {0x81, 62, 0}}));
}

} // namespace
