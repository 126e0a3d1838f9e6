#include "song/midi_song.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<Bytes> mergedBytes(const MidiSong& song) {
    std::vector<Bytes> order;
    for (const TimedMidi& event : song.merged()) {
        order.push_back(event.bytes);
    }
    return order;
}

TEST(MidiSongTest, MergedIsByTimeAndKeepsTrackOrderAtOneTime) {
    MidiSong song;
    song.tracks = {{"a", {{0.0, {0x90, 60, 1}}, {1.0, {0x80, 60, 0}}}},
                   {"b", {{0.5, {0x91, 62, 1}}, {1.0, {0x81, 62, 0}}}},
                   {"c", {{0.0, {0x92, 64, 1}}}}};
    EXPECT_EQ(mergedBytes(song),
              (std::vector<Bytes>{{0x90, 60, 1}, {0x92, 64, 1}, {0x91, 62, 1}, {0x80, 60, 0}, {0x81, 62, 0}}));
}

struct VoicesCase {
    const char* name;
    std::vector<MidiTrack> tracks;
    std::vector<Bytes> merged;
};

class SharedPitchTest : public ::testing::TestWithParam<VoicesCase> {};

// One voice releases a pitch at the moment another strikes it.
TEST_P(SharedPitchTest, NoteOffEndingAnEarlierNoteComesFirst) {
    MidiSong song;
    song.tracks = GetParam().tracks;
    EXPECT_EQ(mergedBytes(song), GetParam().merged);
}

INSTANTIATE_TEST_SUITE_P(
    Voices, SharedPitchTest,
    ::testing::Values(
        // The striking voice's track comes first; its note-on must not be cut.
        VoicesCase{"AcrossTracks",
                   {{"soprano", {{0.5, {0x90, 60, 90}}, {1.0, {0x80, 60, 0}}}},
                    {"alto", {{0.0, {0x90, 60, 70}}, {0.5, {0x80, 60, 64}}}}},
                   {{0x90, 60, 70}, {0x80, 60, 64}, {0x90, 60, 90}, {0x80, 60, 0}}},
        VoicesCase{"NoteOnVelocityZeroAsTheNoteOff",
                   {{"soprano", {{0.5, {0x90, 60, 90}}}}, {"alto", {{0.0, {0x90, 60, 70}}, {0.5, {0x90, 60, 0}}}}},
                   {{0x90, 60, 70}, {0x90, 60, 0}, {0x90, 60, 90}}},
        // A note that begins and ends at one time keeps on, then off.
        VoicesCase{"NoteWithinOneTime",
                   {{"grace", {{0.5, {0x90, 61, 90}}, {0.5, {0x80, 61, 0}}}}},
                   {{0x90, 61, 90}, {0x80, 61, 0}}},
        // One note sounded before: one note-off moves ahead, the other stays.
        VoicesCase{"OneEarlierNoteEndsOnce",
                   {{"grace", {{0.5, {0x90, 60, 90}}, {0.5, {0x80, 60, 1}}}},
                    {"alto", {{0.0, {0x90, 60, 70}}, {0.5, {0x80, 60, 2}}}}},
                   {{0x90, 60, 70}, {0x80, 60, 1}, {0x90, 60, 90}, {0x80, 60, 2}}},
        // A note-off with nothing sounding stays where it is.
        VoicesCase{"StrayNoteOffStays",
                   {{"a", {{0.5, {0x90, 60, 90}}, {0.5, {0x80, 62, 0}}}}},
                   {{0x90, 60, 90}, {0x80, 62, 0}}},
        // Channels are voices of their own.
        VoicesCase{"OtherChannel",
                   {{"a", {{0.5, {0x90, 60, 90}}}}, {"b", {{0.0, {0x91, 60, 70}}, {0.5, {0x81, 60, 0}}}}},
                   {{0x91, 60, 70}, {0x81, 60, 0}, {0x90, 60, 90}}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
