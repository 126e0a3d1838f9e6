#include "song/midi_song.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<Bytes> mergedBytes(const MidiSong& song) {
    std::vector<Bytes> order;
    for (const TimedMidi& event : song.merged()) {
        order.emplace_back(event.bytes.begin(), event.bytes.end());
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

// Tracks of controllers (which are never reordered) at a few shared times:
// the merge is the stable sort of the tracks one after another (each in
// time order first), for any count of tracks (odd counts leave a run over in
// a round of the merge), also when a track built in code is out of order.
TEST(MidiSongTest, MergeOfAnyTrackCountIsTheStableSortOfAllTracks) {
    for (std::size_t count = 1; count <= 9; ++count) {
        std::vector<MidiTrack> tracks(count);
        unsigned state = 7;
        for (std::size_t t = 0; t < count; ++t) {
            for (int k = 0; k < 20; ++k) {
                state = state * 1103515245u + 12345u;
                const double time = static_cast<double>((state >> 16) % 6);
                tracks[t].events.push_back(
                    {time, {static_cast<std::uint8_t>(0xB0 | t), static_cast<std::uint8_t>(k), 1}});
            }
            if (t != 2) {
                std::stable_sort(tracks[t].events.begin(), tracks[t].events.end(), byTime);
            }
        }
        std::vector<TimedMidi> expected;
        for (MidiTrack track : tracks) {
            std::stable_sort(track.events.begin(), track.events.end(), byTime);
            expected.insert(expected.end(), track.events.begin(), track.events.end());
        }
        std::stable_sort(expected.begin(), expected.end(), byTime);

        MidiSong song;
        song.tracks = tracks;
        for (const std::vector<TimedMidi>& merged : {song.merged(), mergedEvents(tracks)}) {
            ASSERT_EQ(merged.size(), expected.size()) << count << " tracks";
            for (std::size_t i = 0; i < merged.size(); ++i) {
                EXPECT_EQ(merged[i].seconds, expected[i].seconds) << count << " tracks, event " << i;
                EXPECT_EQ(merged[i].bytes, expected[i].bytes) << count << " tracks, event " << i;
            }
        }
    }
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
