// MIDI files as other programs write them, read as the common readers read them.
#include "song/midi_file_reader.h"

#include "tests/support/test_directory.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "song/song_error.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A file of these bytes in the test's own directory.
class MidiFileReaderTest : public ::testing::Test {
protected:
    void SetUp() override { dir = freshTestDirectory("midi-file"); }
    void TearDown() override { fs::remove_all(dir); }

    std::string file(const std::string& bytes) {
        const std::string path = (dir / "fixture.mid").string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    fs::path dir;
};

std::string header(int format, int tracks, int divisionHigh, int divisionLow) {
    return std::string("MThd\0\0\0\6\0", 9) + char(format) + '\0' + char(tracks) + char(divisionHigh) +
           char(divisionLow);
}

std::string track(const std::string& events) {
    const auto n = static_cast<std::uint32_t>(events.size());
    return std::string("MTrk") + char(n >> 24) + char(n >> 16) + char(n >> 8) + char(n) + events;
}

const std::string endOfTrack("\0\xFF\x2F\0", 4);
const std::string noteOnOff("\0\x90\x3C\x40\x60\x80\x3C\x40", 8); // 96 ticks apart

struct ReadableCase {
    const char* name;
    std::string bytes;
    std::size_t tracks;
    std::vector<std::vector<Bytes>> messages; // by track
    double lastSeconds;                       // of the last message of the last track
};

class ReadableFileTest : public MidiFileReaderTest, public ::testing::WithParamInterface<ReadableCase> {};

TEST_P(ReadableFileTest, GivesEveryMessageAtItsTime) {
    const ReadableCase& c = GetParam();
    const MidiSong song = readMidiFile(file(c.bytes));
    ASSERT_EQ(song.tracks.size(), c.tracks);
    for (std::size_t t = 0; t < c.tracks; ++t) {
        std::vector<Bytes> messages;
        for (const TimedMidi& event : song.tracks[t].events) {
            messages.emplace_back(event.bytes.begin(), event.bytes.end());
        }
        EXPECT_EQ(messages, c.messages[t]) << "track " << t;
    }
    ASSERT_FALSE(song.tracks.back().events.empty());
    EXPECT_NEAR(song.tracks.back().events.back().seconds, c.lastSeconds, 1e-9);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Files, ReadableFileTest, ::testing::Values(
    // 480 ticks a quarter at the standard's 120 BPM: 96 ticks are 0.1 s.
    ReadableCase{"WithoutEndOfTrack", header(0, 1, 0x01, 0xE0) + track(noteOnOff), 1,
                 {{{0x90, 60, 64}, {0x80, 60, 64}}}, 0.1},
    ReadableCase{"SystemExclusiveInPackets",
                 header(0, 1, 0x01, 0xE0) + track(std::string("\0\xF0\x03\x7E\x01\x02", 6) + std::string("\x60\xF7\x02\x7F\xF7", 5) + endOfTrack), 1,
                 {{{0xF0, 0x7E, 0x01, 0x02, 0x7F, 0xF7}}}, 0.0}, // whole, at its first packet
    ReadableCase{"FormatTwo", header(2, 2, 0x01, 0xE0) + track(noteOnOff + endOfTrack) + track(noteOnOff + endOfTrack), 2,
                 {{{0x90, 60, 64}, {0x80, 60, 64}}, {{0x90, 60, 64}, {0x80, 60, 64}}}, 0.1},
    // 25 frames of 40 ticks: a tick is a millisecond, whatever the tempo.
    ReadableCase{"TimeCodeDivision", header(0, 1, 0xE7, 0x28) + track(std::string("\0\xFF\x51\x03\x0F\x42\x40", 7) + noteOnOff + endOfTrack), 1,
                 {{{0x90, 60, 64}, {0x80, 60, 64}}}, 0.096},
    ReadableCase{"RunningStatus", header(0, 1, 0x01, 0xE0) + track(std::string("\0\x90\x3C\x40\x60\x3C\x00", 7) + endOfTrack), 1,
                 {{{0x90, 60, 64}, {0x90, 60, 0}}}, 0.1},
    // Running status goes on across a meta event, as a published sequencer writes it.
    ReadableCase{"RunningStatusAfterAMetaEvent", header(0, 1, 0x01, 0xE0) + track(std::string("\0\x90\x3C\x40\0\xFF\x01\x02hi\x60\x3C\x00", 13) + endOfTrack), 1,
                 {{{0x90, 60, 64}, {0x90, 60, 0}}}, 0.1},
    ReadableCase{"RunningStatusAfterSystemExclusive", header(0, 1, 0x01, 0xE0) + track(std::string("\0\x90\x3C\x40\0\xF0\x03\x7E\x01\xF7\x60\x3C\x00", 13) + endOfTrack), 1,
                 {{{0x90, 60, 64}, {0xF0, 0x7E, 0x01, 0xF7}, {0x90, 60, 0}}}, 0.1},
    // Chunks of other types are skipped, as the standard asks; so are a
    // longer header's extra bytes and whatever follows the end of a track.
    ReadableCase{"UnknownChunkSkipped", header(0, 1, 0x01, 0xE0) + std::string("XFIH\0\0\0\2ab", 10) + track(noteOnOff + endOfTrack), 1,
                 {{{0x90, 60, 64}, {0x80, 60, 64}}}, 0.1},
    ReadableCase{"LongerHeader", std::string("MThd\0\0\0\x08\0\0\0\x01\x01\xE0\0\0", 16) + track(noteOnOff + endOfTrack), 1,
                 {{{0x90, 60, 64}, {0x80, 60, 64}}}, 0.1},
    ReadableCase{"BytesAfterTheEndOfTrack", header(0, 1, 0x01, 0xE0) + track(noteOnOff + endOfTrack + std::string("\0\x90", 2)), 1,
                 {{{0x90, 60, 64}, {0x80, 60, 64}}}, 0.1},
    // System common, real-time and escaped bytes have no message of their own in a file.
    ReadableCase{"SystemCommonAndEscapesPassedOver", header(0, 1, 0x01, 0xE0) + track(std::string("\0\xF2\x01\x02\0\xF7\x01\xF8", 8) + noteOnOff + endOfTrack), 1,
                 {{{0x90, 60, 64}, {0x80, 60, 64}}}, 0.1},
    ReadableCase{"EmptyMetaEventFirst", header(0, 1, 0x01, 0xE0) + track(std::string("\0\xFF\x00\x00", 4) + noteOnOff + endOfTrack), 1,
                 {{{0x90, 60, 64}, {0x80, 60, 64}}}, 0.1},
    // A quarter at 60 BPM, then at 120: the note-off 480 + 96 ticks in lies at 1.1 s.
    ReadableCase{"TempoChange",
                 header(0, 1, 0x01, 0xE0) + track(std::string("\0\xFF\x51\x03\x0F\x42\x40", 7) + std::string("\0\x90\x3C\x40", 4) +
                                                  std::string("\x83\x60\xFF\x51\x03\x07\xA1\x20", 8) + std::string("\x60\x80\x3C\x40", 4) + endOfTrack), 1,
                 {{{0x90, 60, 64}, {0x80, 60, 64}}}, 1.1}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct UnreadableCase {
    const char* name;
    std::string bytes;
    std::string why;
};

class UnreadableFileTest : public MidiFileReaderTest, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableFileTest, IsOneClearError) {
    const std::string path = file(GetParam().bytes);
    try {
        readMidiFile(path);
        FAIL() << "read";
    } catch (const SongError& error) {
        EXPECT_EQ(std::string(error.what()), path + ": not a readable Standard MIDI File (" + GetParam().why + ")");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableFileTest,
    ::testing::Values(
        UnreadableCase{"Empty", "", "no header: it does not begin with MThd"},
        UnreadableCase{"Garbage", "this is not a MIDI file at all", "no header: it does not begin with MThd"},
        UnreadableCase{"ShortHeader", std::string("MThd\0\0\0\x04\0\0\0\x01\x01\xE0", 14), "a header of 4 bytes"},
        UnreadableCase{"Truncated", header(0, 1, 0x01, 0xE0) + track(noteOnOff).substr(0, 10),
                       "track 1 at byte 14 is cut short: it claims 8 bytes, the file has 2 more"},
        UnreadableCase{"DivisionZero", header(0, 1, 0, 0) + track(noteOnOff), "a division of 0"},
        // Header 14 bytes, chunk header 8: the track's first byte is byte 22.
        UnreadableCase{"DeltaTimeOfMoreThanFourBytes",
                       header(0, 1, 0x01, 0xE0) +
                           track(std::string(8, '\xFF') + std::string("\x7F\x90\x3C\x40", 4) + endOfTrack),
                       "track 1 at byte 22: a delta time longer than four bytes"},
        UnreadableCase{"DataByteWithoutStatus", header(0, 1, 0x01, 0xE0) + track(std::string("\0\x3C\x40", 3)),
                       "track 1 at byte 23: a data byte with no status before it"},
        UnreadableCase{"StatusWhereDataShouldBe", header(0, 1, 0x01, 0xE0) + track(std::string("\0\x90\x3C\x90", 4)),
                       "track 1 at byte 25: a status byte where a data byte should be"},
        UnreadableCase{"MessageCutByTheTracksEnd", header(0, 1, 0x01, 0xE0) + track(std::string("\0\x90\x3C", 3)),
                       "track 1 at byte 23: the track ends inside a message"},
        UnreadableCase{"MetaEventPastItsTrack",
                       header(0, 1, 0x01, 0xE0) + track(std::string("\0\xFF\x01\x10"
                                                                    "ab",
                                                                    6)),
                       "track 1 at byte 23: a meta event runs past its track"},
        UnreadableCase{"SecondTrackMissing", header(1, 2, 0x01, 0xE0) + track(noteOnOff + endOfTrack),
                       "the header announces 2 tracks, the file ends after 1"},
        UnreadableCase{"OnlyAnUnknownChunk", header(0, 1, 0x01, 0xE0) + std::string("XFIH\0\0\0\2ab", 10),
                       "the header announces 1 track, the file ends after 0"}),
    [](const auto& info) { return std::string(info.param.name); });

struct LengthCase {
    const char* name;
    std::string bytes;
    double seconds; // when its last event sounds
};

class FileLengthTest : public MidiFileReaderTest, public ::testing::WithParamInterface<LengthCase> {};

// A limit just below the file's length refuses it, with that length; one at
// its length reads it. The tempo map in one track times the others' events.
TEST_P(FileLengthTest, LongerThanTheLimitIsRefusedWithItsLength) {
    const std::string path = file(GetParam().bytes);
    try {
        readMidiFile(path, GetParam().seconds - 0.01);
        FAIL() << "read";
    } catch (const SongTooLong& error) {
        EXPECT_NEAR(error.seconds(), GetParam().seconds, 1e-9);
        EXPECT_EQ(std::string(error.what()), path + ": lasts longer than accepted");
    }
    EXPECT_EQ(readMidiFile(path, GetParam().seconds).tracks.size(), GetParam().bytes.size() > 40 ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Files, FileLengthTest,
                         ::testing::Values(
                             // 96 ticks at 96 a quarter, 120 BPM: half a second.
                             LengthCase{"OwnTempo", header(0, 1, 0x00, 0x60) + track(noteOnOff + endOfTrack), 0.5},
                             // A tempo track at 60 BPM (a quarter a second) before the notes' track.
                             LengthCase{"TempoInAnotherTrack",
                                        header(1, 2, 0x00, 0x60) +
                                            track(std::string("\0\xFF\x51\x03\x0F\x42\x40", 7) + endOfTrack) +
                                            track(noteOnOff + endOfTrack),
                                        1.0},
                             // 25 frames of 40 ticks: 96 ticks are 0.096 s.
                             LengthCase{"TimeCode", header(0, 1, 0xE7, 0x28) + track(noteOnOff + endOfTrack), 0.096}),
                         [](const auto& info) { return std::string(info.param.name); });

// The piece ends at its latest End of Track, which may lie past its last
// note (a rest written out), or at a track's last event where it has none.
struct EndCase {
    const char* name;
    std::string bytes;
    double endBeat;
};

class SongEndTest : public MidiFileReaderTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(SongEndTest, IsTheLatestEndOfTrack) {
    EXPECT_DOUBLE_EQ(readMidiFile(file(GetParam().bytes)).endBeat, GetParam().endBeat);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Files, SongEndTest, ::testing::Values(
    // 480 ticks a quarter: the notes end at 96 ticks, 0.2 beats.
    EndCase{"AtTheLastNote", header(0, 1, 0x01, 0xE0) + track(noteOnOff + endOfTrack), 0.2},
    EndCase{"ABarLater", header(0, 1, 0x01, 0xE0) + track(noteOnOff + std::string("\x8F\0\xFF\x2F\0", 5)), 4.2},
    EndCase{"OfTheLongerTrack", header(1, 2, 0x01, 0xE0) + track(std::string("\x83\x60\xFF\x2F\0", 5)) +
                                   track(noteOnOff + endOfTrack), 1.0},
    EndCase{"WithoutEndOfTrack", header(0, 1, 0x01, 0xE0) + track(noteOnOff), 0.2}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return info.param.name; });
// clang-format on

TEST_F(MidiFileReaderTest, MissingFileSaysSo) {
    EXPECT_THROW(
        {
            try {
                readMidiFile((dir / "none.mid").string());
            } catch (const SongError& error) {
                EXPECT_EQ(std::string(error.what()), (dir / "none.mid").string() + ": no such file");
                throw;
            }
        },
        SongError);
}

} // namespace
