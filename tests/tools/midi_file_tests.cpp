// MIDI files as other readers take them, and the writer's round trip.
#include "tests/support/test_directory.h"
#include "tools/midi_file.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/host_error.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A file of these bytes in the test's own directory.
class MidiFileTest : public ::testing::Test {
protected:
    // The directory is named after the running test, so it is made here, where gtest has a current
    // test to ask.
    void SetUp() override {
        dir = freshTestDirectory("midi-file");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Each call writes the same name, so a second call in one test replaces the first file. The
    // stream is a temporary that closes at the end of its statement, so the bytes are in the file
    // before the path is returned.
    std::string file(const std::string& bytes) {
        const std::string path = (dir / "fixture.mid").string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    fs::path dir;
};

// The 14 bytes of an MThd chunk: a length of 6, then format, track count and division, each two
// bytes with the high one first. The explicit 9 keeps the zero bytes, at which a plain literal
// would end. Format and track count must fit one byte. A division of 0x01, 0xE0 is 480 ticks a
// quarter.
std::string header(int format, int tracks, int divisionHigh, int divisionLow) {
    return std::string("MThd\0\0\0\6\0", 9) + char(format) + '\0' + char(tracks) + char(divisionHigh) + char(divisionLow);
}

// The length goes out as four bytes, highest first, each cast keeping the low eight bits: 8 bytes
// of events give 0, 0, 0, 8. It counts exactly the events passed, so a missing end-of-track event
// stays missing.
std::string track(const std::string& events) {
    const auto n = static_cast<std::uint32_t>(events.size());
    return std::string("MTrk") + char(n >> 24) + char(n >> 16) + char(n >> 8) + char(n) + events;
}

// A delta time of 0 and the end-of-track meta event. The size is given because the first byte is
// zero, which would otherwise make the string empty.
const std::string endOfTrack("\0\xFF\x2F\0", 4);
const std::string noteOnOff("\0\x90\x3C\x40\x60\x80\x3C\x40", 8); // 96 ticks apart

struct ReadableCase {
    // Becomes part of the test's name, so gtest wants it unique and made of letters, digits or
    // underscores.
    const char* name;
    std::string bytes;
    std::size_t tracks;
    std::vector<std::vector<Bytes>> messages; // by track
    double lastSeconds;                       // of the last message of the last track
};

// MidiFileTest already derives from gtest's Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ReadableFileTest : public MidiFileTest, public ::testing::WithParamInterface<ReadableCase> {};

TEST_P(ReadableFileTest, GivesEveryMessageAtItsTime) {
    const ReadableCase& c = GetParam();
    const MidiSong song = readMidiFile(file(c.bytes));
    // An assertion that ends the test, because the loop below indexes song.tracks by the expected
    // count.
    ASSERT_EQ(song.tracks.size(), c.tracks);
    for (std::size_t t = 0; t < c.tracks; ++t) {
        std::vector<Bytes> messages;
        for (const TimedMidi& event : song.tracks[t].events) {
            messages.push_back(event.bytes);
        }
        EXPECT_EQ(messages, c.messages[t]) << "track " << t;
    }
    // back() on an empty vector is undefined, so the test has to stop here when the last track
    // gave no message.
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
    // The library once read this through a null pointer.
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
    // Truncated keeps a track header that promises 8 bytes of events but only 2 of those bytes.
    // DeltaTimeBeyond32Bits spreads one delta time over nine bytes of seven bits each, 63 bits in
    // all.
    std::string bytes;
    // The reason inside the parentheses of the message, compared word for word, so a reworded
    // error fails the case.
    std::string why;
};

class UnreadableFileTest : public MidiFileTest, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableFileTest, IsOneClearError) {
    const std::string path = file(GetParam().bytes);
    try {
        readMidiFile(path);
        // Reached only when the reader returns normally. An exception of another type passes the
        // handler below and fails the test as well.
        FAIL() << "read";
    } catch (const HostError& error) {
        EXPECT_EQ(std::string(error.what()), path + ": not a readable Standard MIDI File (" + GetParam().why + ")");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableFileTest,
    ::testing::Values(UnreadableCase{"Empty", "", "EOF while expecting MThd"},
                      UnreadableCase{"Garbage", "this is not a MIDI file at all", "expecting MThd"},
                      UnreadableCase{"Truncated", header(0, 1, 0x01, 0xE0) + track(noteOnOff).substr(0, 10), "premature EOF"},
                      UnreadableCase{"DivisionZero", header(0, 1, 0, 0) + track(noteOnOff), "a division of 0"},
                      UnreadableCase{"DeltaTimeBeyond32Bits",
                                     header(0, 1, 0x01, 0xE0) + track(std::string(8, '\xFF') + std::string("\x7F\x90\x3C\x40", 4) + endOfTrack),
                                     "a delta time out of range"},
                      UnreadableCase{"OnlyAnUnknownChunk", header(0, 1, 0x01, 0xE0) + "XFIH\0\0\0\2ab", "expecting MTrk"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MidiFileTest, MissingFileSaysSo) {
    EXPECT_THROW(
        {
            try {
                readMidiFile((dir / "none.mid").string());
            } catch (const HostError& error) {
                EXPECT_EQ(std::string(error.what()), (dir / "none.mid").string() + ": no such file");
                // Thrown on so that EXPECT_THROW sees it. Without this the text would be checked,
                // but the outer check would report that nothing was thrown.
                throw;
            }
        },
        HostError);
}

TEST_F(MidiFileTest, WrittenFileReadsBackWithItsTempoMapSignaturesAndMessages) {
    MidiSong song;
    song.tempo = TempoMap({{0, 90}, {6, 140}, {10.5, 72}});
    // Each signature starts on a bar line of the one before: two bars of 3/4 fill 6 quarters, and
    // one bar of 7/8 adds 3.5, which gives 9.5.
    song.timeSignatures = {{0, 3, 4}, {6, 7, 8}, {9.5, 4, 4}};
    // All seven kinds of channel message and a system exclusive one. The last two are placed by
    // beat, past the tempo change at 10.5, so their seconds depend on all three tempos: beat 11
    // lies at 4 + 1.929 + 0.417, about 6.345 s.
    const std::vector<TimedMidi> events = {
        {0.0, {0x90, 60, 100}},         {0.1, {0xB1, 7, 99}},
        {0.25, {0xE2, 0x00, 0x50}},     {0.5, {0x80, 60, 64}},
        {1.0, {0xC3, 12}},              {1.5, {0xD4, 77}},
        {2.0, {0xA5, 61, 33}},          {2.5, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}},
        {song.tempo.secondsAt(11), {0x9F, 72, 1}}, {song.tempo.secondsAt(12), {0x8F, 72, 0}},
    };
    song.tracks = {{"one", events}, {"two", {{0.75, {0x90, 62, 50}}, {1.25, {0x80, 62, 0}}}}};
    const std::string path = (dir / "out.mid").string();
    writeMidiFile(path, song);

    const MidiSong back = readMidiFile(path);
    EXPECT_EQ(back.ticksPerQuarter, 960); // the song has no resolution of its own
    EXPECT_EQ(back.format, 1);
    ASSERT_EQ(back.tempo.changes().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(back.tempo.changes()[i].beat, song.tempo.changes()[i].beat);
        // A file stores a tempo as microseconds per quarter. 140 BPM is 428571.43 of them, and the
        // whole number 428571 reads back as about 140.00014.
        EXPECT_NEAR(back.tempo.changes()[i].bpm, song.tempo.changes()[i].bpm, 1e-3); // whole microseconds
    }
    EXPECT_EQ(back.timeSignatures, song.timeSignatures);
    ASSERT_EQ(back.tracks.size(), 3u); // the tempo track first
    EXPECT_EQ(back.tracks[1].name, "one");
    EXPECT_EQ(back.tracks[2].name, "two");
    std::vector<Bytes> messages;
    for (const TimedMidi& event : back.tracks[1].events) {
        messages.push_back(event.bytes);
    }
    // Note-offs go out as the writer writes them; everything else as it was.
    ASSERT_EQ(messages.size(), events.size());
    EXPECT_EQ(messages[0], (Bytes{0x90, 60, 100}));
    EXPECT_EQ(messages[1], (Bytes{0xB1, 7, 99}));
    EXPECT_EQ(messages[2], (Bytes{0xE2, 0x00, 0x50}));
    // A note-off, in either of its forms.
    EXPECT_TRUE(messages[3] == (Bytes{0x80, 60, 64}) || messages[3] == (Bytes{0x90, 60, 0})) << int(messages[3][0]);
    EXPECT_EQ(messages[4], (Bytes{0xC3, 12}));
    EXPECT_EQ(messages[5], (Bytes{0xD4, 77}));
    EXPECT_EQ(messages[6], (Bytes{0xA5, 61, 33}));
    EXPECT_EQ(messages[7], (Bytes{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
    EXPECT_EQ(messages[8], (Bytes{0x9F, 72, 1}));
    for (std::size_t i = 0; i < events.size(); ++i) {
        // Half a tick at 72 BPM, the slowest of the three tempos. A tick there lasts 60 / 72 / 960
        // s, about 0.87 ms, so the bound is about 0.43 ms and covers rounding to the nearest tick
        // at the faster tempos too.
        EXPECT_NEAR(back.tracks[1].events[i].seconds, events[i].seconds, 0.5 * 60 / 72.0 / 960) << i;
    }
}

struct ResolutionCase {
    // 0 stands for a song without a resolution of its own.
    int music;
    int written;
};

class WrittenResolutionTest : public ::testing::TestWithParam<ResolutionCase> {};

// The expected values are the least common multiple of the music's resolution and 960 while that
// fits 15 bits: 384 gives 1920 and 1000 gives 24000. For 25000 it would be 600000, so 25000 stays.
// At 960 even the shortest step, 1/64T or a 24th of a quarter, is a whole 40 ticks.
TEST_P(WrittenResolutionTest, HoldsTheMusicsTicksAndEveryStepRate) {
    EXPECT_EQ(writtenTicksPerQuarter(GetParam().music), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(Resolutions, WrittenResolutionTest,
                         ::testing::Values(ResolutionCase{0, 960}, ResolutionCase{96, 960}, ResolutionCase{480, 960},
                                           ResolutionCase{960, 960}, ResolutionCase{384, 1920},
                                           ResolutionCase{600, 4800}, ResolutionCase{1024, 15360},
                                           ResolutionCase{1000, 24000},
                                           // No common multiple fits 15 bits: the music's own.
                                           ResolutionCase{25000, 25000}, ResolutionCase{32767, 32767}));

class WrittenTicksTest : public MidiFileTest, public ::testing::WithParamInterface<int> {};

// Every event, tempo change and time signature at the tick it was meant for,
// at any resolution: none is moved by rounding to a coarser grid.
TEST_P(WrittenTicksTest, EveryEventLandsOnItsOwnTick) {
    const int resolution = GetParam();
    MidiSong song;
    song.ticksPerQuarter = resolution;
    const auto beat = [&](long tick) { return static_cast<double>(tick) / resolution; };
    // Both later changes lie one tick off a whole beat, where rounding to a coarser grid would
    // show. At 24 ticks a quarter they are ticks 169 and 263.
    song.tempo = TempoMap({{0, 97}, {beat(7 * resolution + 1), 133.5}, {beat(11 * resolution - 1), 61}});
    // 4/4 stated again in the middle of a bar restarts the bars there.
    song.timeSignatures = {{0, 4, 4}, {beat(6 * resolution + 1), 4, 4}, {beat(14 * resolution + 1), 5, 8}};
    std::vector<long> ticks;
    std::vector<TimedMidi> events;
    // The stride is 15 ticks at a resolution of 24 and 10929 at 32767, so the events fall at
    // varying places within the beat. Sixteen quarters reach past the last tempo change and the
    // last signature.
    for (long tick = 0; tick < 16L * resolution; tick += resolution / 3 + 7) {
        ticks.push_back(tick);
        // The size is read after the push, so the values count from 1, and the remainder keeps
        // them within a data byte.
        events.push_back({song.tempo.secondsAt(beat(tick)), {0xB0, 1, static_cast<std::uint8_t>(ticks.size() % 128)}});
    }
    song.tracks = {{"ticks", events}};
    const std::string path = (dir / "ticks.mid").string();
    writeMidiFile(path, song);

    const MidiSong back = readMidiFile(path);
    // A resolution set in the song is written as it is: 96 stays 96 here, though
    // writtenTicksPerQuarter gives 960 for it.
    EXPECT_EQ(back.ticksPerQuarter, resolution);
    ASSERT_EQ(back.tempo.changes().size(), song.tempo.changes().size());
    for (std::size_t i = 0; i < song.tempo.changes().size(); ++i) {
        EXPECT_DOUBLE_EQ(back.tempo.changes()[i].beat, song.tempo.changes()[i].beat) << i;
        EXPECT_NEAR(back.tempo.changes()[i].bpm, song.tempo.changes()[i].bpm, 1e-3) << i;
    }
    EXPECT_EQ(back.timeSignatures, song.timeSignatures);
    ASSERT_EQ(back.tracks.size(), 2u);
    ASSERT_EQ(back.tracks[1].events.size(), ticks.size());
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        // Seconds are turned back into beats by the tempo map that was read. The stored tempos are
        // rounded, which shifts the seconds, but the same tempos are used in both directions and
        // the shift cancels out, so the bound can be a millionth of a tick.
        EXPECT_NEAR(back.tempo.beatAt(back.tracks[1].events[i].seconds) * resolution, static_cast<double>(ticks[i]), 1e-6)
            << i;
    }
}

TEST_F(MidiFileTest, ResolutionBeyondFifteenBitsIsRefusedAndNothingWritten) {
    MidiSong song;
    song.ticksPerQuarter = 0x8000; // the division's top bit would mean time code
    song.tracks = {{"one", {{0.0, {0x90, 60, 100}}}}};
    const fs::path path = dir / "wide.mid";
    // 32768 is one more than the largest resolution the other tests write. The refusal must leave
    // neither an empty nor a partial file behind.
    EXPECT_THROW(writeMidiFile(path.string(), song), HostError);
    EXPECT_FALSE(fs::exists(path));
}

// Among them are 1024, which neither divides 960 nor is a multiple of it, and 32767, the largest
// value that fits 15 bits.
INSTANTIATE_TEST_SUITE_P(Resolutions, WrittenTicksTest, ::testing::Values(24, 96, 600, 960, 1024, 15360, 32767));

} // namespace
