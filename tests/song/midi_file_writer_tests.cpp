// Written files read back by portsmf and by an independent reader (midicsv).
#include "song/midi_file_writer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "song/song_error.h"
#include "song/midi_file_reader.h"
#include "tests/support/midicsv.h"
#include "tests/support/test_directory.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Gives each test an empty directory of its own, so a file found there can only come from that
// test.
class MidiFileWriterTest : public ::testing::Test {
protected:
    void SetUp() override { dir = freshTestDirectory("midi-file-writer"); }
    void TearDown() override { fs::remove_all(dir); }

    // The name is fixed, so a second call within one test overwrites the first file. Check a
    // written file before writing the next, as the loop over end beats does.
    std::string written(const MidiSong& song) {
        const std::string path = (dir / "out.mid").string();
        writeMidiFile(path, song);
        return path;
    }

    fs::path dir;
};

TEST_F(MidiFileWriterTest, ReadsBackWithItsTempoMapSignaturesAndEveryMessage) {
    MidiSong song;
    // Pairs of beat and BPM. At 90 BPM beat 6 falls at 4 s, so the events given in plain seconds
    // all lie under the first tempo.
    song.tempo = TempoMap({{0, 90}, {6, 140}, {10.5, 72}});
    // Beat, numerator, denominator, with each change on a bar line: two bars of 3/4 reach beat 6,
    // and one bar of 7/8 (3.5 quarters) reaches 9.5.
    song.timeSignatures = {{0, 3, 4}, {6, 7, 8}, {9.5, 4, 4}};
    // One message of each channel kind and a system exclusive, on differing channels. The last two
    // are placed by beat, past the change at 10.5, so their seconds come out right only if all
    // three tempos are applied.
    const std::vector<TimedMidi> events = {
        {0.0, {0x90, 60, 100}},
        {0.1, {0xB1, 7, 99}},
        {0.25, {0xE2, 0x00, 0x50}},
        {0.5, {0x80, 60, 64}},
        {1.0, {0xC3, 12}},
        {1.5, {0xD4, 77}},
        {2.0, {0xA5, 61, 33}},
        {2.5, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}},
        {song.tempo.secondsAt(11), {0x9F, 72, 1}},
        {song.tempo.secondsAt(12), {0x8F, 72, 0}},
    };
    song.tracks = {{"one", events}, {"two", {{0.75, {0x90, 62, 50}}, {1.25, {0x80, 62, 0}}}}};
    const MidiSong back = readMidiFile(written(song));

    EXPECT_EQ(back.ticksPerQuarter, 960); // the song has no resolution of its own
    EXPECT_EQ(back.format, 1);
    ASSERT_EQ(back.tempo.changes().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(back.tempo.changes()[i].beat, song.tempo.changes()[i].beat);
        // A file stores microseconds per quarter: 140 BPM is 428571.43, written as 428571, which
        // reads back about 0.00014 BPM too fast.
        EXPECT_NEAR(back.tempo.changes()[i].bpm, song.tempo.changes()[i].bpm, 1e-3); // whole microseconds
    }
    EXPECT_EQ(back.timeSignatures, song.timeSignatures);
    ASSERT_EQ(back.tracks.size(), 3u); // the tempo track first
    EXPECT_EQ(back.tracks[1].name, "one");
    EXPECT_EQ(back.tracks[2].name, "two");
    ASSERT_EQ(back.tracks[1].events.size(), events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(back.tracks[1].events[i].bytes, events[i].bytes) << i;
        // An event may move to the nearest tick, so the tolerance is half a tick at the slowest
        // tempo, 72 BPM: about 0.43 ms.
        EXPECT_NEAR(back.tracks[1].events[i].seconds, events[i].seconds, 0.5 * 60 / 72.0 / 960) << i;
    }
}

// A piece that ends past its last note (a rest written out) keeps its
// length; one that ends earlier ends at its last event.
TEST_F(MidiFileWriterTest, EveryTrackEndsAtThePiecesEnd) {
    // One end lies after the last event at beat 2 and one before it, so the expected ends are 8
    // and 2.
    for (const double endBeat : {8.0, 0.5}) {
        MidiSong song;
        song.endBeat = endBeat;
        song.tracks = {{"one", {{0.0, {0x90, 60, 100}}, {1.0, {0x80, 60, 64}}}}}; // to beat 2
        const std::string path = written(song);
        EXPECT_DOUBLE_EQ(readMidiFile(path).endBeat, std::max(endBeat, 2.0));
        // The tempo track, of one tempo at tick 0, ends there or at the piece's end.
        const std::vector<std::string> lines = midicsvLines(path);
        // At 960 ticks a quarter, beat 8 is tick 7680, beat 2 is 1920 and beat 0.5 is 480. With
        // the early end the two tracks end apart: the tempo track at 480, the notes' track at its
        // own last event.
        for (const std::string& end : {"1, " + std::to_string(endBeat > 2 ? 7680 : 480) + ", End_track",
                                       "2, " + std::to_string(endBeat > 2 ? 7680 : 1920) + ", End_track"}) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), end), lines.end()) << end;
        }
    }
}

struct MessageCase {
    const char* name;
    Bytes bytes;
    const char* csv; // what midicsv reads at tick 480, after "2, 480, "
};

class WrittenMessageTest : public MidiFileWriterTest, public ::testing::WithParamInterface<MessageCase> {};

// Every kind of message, at its tick, with every byte it had: note-offs keep
// their velocity, and a note-on of velocity 0 stays one.
TEST_P(WrittenMessageTest, KeepsEveryByte) {
    MidiSong song;
    song.tracks = {{"messages", {{0.25, GetParam().bytes}}}}; // beat 0.5 at 120 BPM
    const std::string path = written(song);

    // midicsv counts tracks from 1 and the tempo track comes first, so the song's only track is
    // number 2.
    const std::vector<std::string> csv = midicsvTrack(path, 2);
    // Just the title and the message: the helper's list is expected to hold no lines for the start
    // and end of the track.
    ASSERT_EQ(csv.size(), 2u);
    EXPECT_EQ(csv[0], "2, 0, Title_t, \"messages\"");
    EXPECT_EQ(csv[1], std::string("2, 480, ") + GetParam().csv);
    const MidiSong back = readMidiFile(path);
    ASSERT_EQ(back.tracks.size(), 2u);
    ASSERT_EQ(back.tracks[1].events.size(), 1u);
    EXPECT_EQ(back.tracks[1].events[0].bytes, GetParam().bytes);
    // Exact equality is fair here, since 0.25 s at 120 BPM is tick 480 with no rounding.
    EXPECT_DOUBLE_EQ(back.tracks[1].events[0].seconds, 0.25);
}

// Two expected texts need working out. The pitch bend joins two 7-bit halves, low one first: 0x40
// * 128 + 0x01 = 8193. The system exclusive's length of 5 counts the bytes after 0xF0, the closing
// 0xF7 (247) among them.
INSTANTIATE_TEST_SUITE_P(Messages, WrittenMessageTest,
                         ::testing::Values(MessageCase{"NoteOn", {0x93, 60, 100}, "Note_on_c, 3, 60, 100"},
                                           MessageCase{"NoteOnVelocityZero", {0x90, 61, 0}, "Note_on_c, 0, 61, 0"},
                                           MessageCase{"NoteOffWithVelocity", {0x80, 62, 77}, "Note_off_c, 0, 62, 77"},
                                           MessageCase{"PolyPressure", {0xA1, 63, 5}, "Poly_aftertouch_c, 1, 63, 5"},
                                           MessageCase{"Controller", {0xB2, 7, 99}, "Control_c, 2, 7, 99"},
                                           MessageCase{"HoldPedal", {0xBF, 64, 127}, "Control_c, 15, 64, 127"},
                                           MessageCase{"Program", {0xC4, 12}, "Program_c, 4, 12"},
                                           MessageCase{"ChannelPressure", {0xD5, 77}, "Channel_aftertouch_c, 5, 77"},
                                           MessageCase{"PitchBend", {0xE6, 0x01, 0x40}, "Pitch_bend_c, 6, 8193"},
                                           MessageCase{"SystemExclusive",
                                                       {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7},
                                                       "System_exclusive, 5, 126, 127, 9, 1, 247"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The song has no tracks, yet track 1 is still written. Comparing the whole list also fixes the
// order, with the signature ahead of the tempo at tick 0. Beats 2.5 and 3 are ticks 2400 and 2880,
// and 207 BPM is 60000000 / 207, rounded to 289855. The denominator is written as a power of two:
// 3 for 8, 1 for 2.
TEST_F(MidiFileWriterTest, ConductorTrackHoldsTempoAndSignaturesOnTheirTicks) {
    MidiSong song;
    song.tempo = TempoMap({{0, 120}, {2.5, 207}});
    song.timeSignatures = {{0, 6, 8}, {3, 2, 2}};
    const std::vector<std::string> csv = midicsvTrack(written(song), 1);
    EXPECT_EQ(csv, (std::vector<std::string>{"1, 0, Time_signature, 6, 3, 24, 8", "1, 0, Tempo, 500000",
                                             "1, 2400, Tempo, 289855", "1, 2880, Time_signature, 2, 1, 24, 8"}));
}

struct UnwritableCase {
    const char* name;
    MidiSong song;
};

class UnwritableSongTest : public MidiFileWriterTest, public ::testing::WithParamInterface<UnwritableCase> {};

TEST_P(UnwritableSongTest, IsRefusedAndNothingWritten) {
    const fs::path path = dir / "refused.mid";
    EXPECT_THROW(writeMidiFile(path.string(), GetParam().song), SongError);
    // A refused song must leave no file behind, not even an empty or partial one.
    EXPECT_FALSE(fs::exists(path));
}

// Has a valid note, so the resolution is the one thing left to refuse.
MidiSong withResolution(int ticksPerQuarter) {
    MidiSong song;
    song.ticksPerQuarter = ticksPerQuarter;
    song.tracks = {{"one", {{0.0, {0x90, 60, 100}}}}};
    return song;
}

// No tracks or events are needed: the signature alone has to bring the refusal.
MidiSong withSignature(int numerator, int denominator) {
    MidiSong song;
    song.timeSignatures = {{0, numerator, denominator}};
    return song;
}

// 0x8000 is the first value past the largest allowed, 32767. A denominator of 3 cannot be stored
// because the file keeps only the exponent of two.
INSTANTIATE_TEST_SUITE_P(Songs, UnwritableSongTest,
                         ::testing::Values(UnwritableCase{"ResolutionBeyondFifteenBits",
                                                          withResolution(0x8000)}, // the top bit means time code
                                           UnwritableCase{"DenominatorNotAPowerOfTwo", withSignature(4, 3)},
                                           UnwritableCase{"NumeratorZero", withSignature(0, 4)}),
                         [](const auto& info) { return std::string(info.param.name); });

// Ticks per quarter, before and after; 0 for the music means it has no resolution of its own.
struct ResolutionCase {
    int music;
    int written;
};

class WrittenResolutionTest : public ::testing::TestWithParam<ResolutionCase> {};

// The result is the least common multiple of the music's resolution and 960, so ticks of either
// grid stay whole.
TEST_P(WrittenResolutionTest, HoldsTheMusicsTicksAndEveryStepRate) {
    EXPECT_EQ(writtenTicksPerQuarter(GetParam().music), GetParam().written);
}

// Worked through: 384 = 128 * 3 and 960 = 64 * 15 give 128 * 15 = 1920. For 25000 the common
// multiple would be 600000, far over 32767, so the music's resolution is kept unchanged.
INSTANTIATE_TEST_SUITE_P(Resolutions, WrittenResolutionTest,
                         ::testing::Values(ResolutionCase{0, 960}, ResolutionCase{96, 960}, ResolutionCase{480, 960},
                                           ResolutionCase{960, 960}, ResolutionCase{384, 1920},
                                           ResolutionCase{600, 4800}, ResolutionCase{1024, 15360},
                                           ResolutionCase{1000, 24000},
                                           // No common multiple fits 15 bits: the music's own.
                                           ResolutionCase{25000, 25000}, ResolutionCase{32767, 32767}));

class WrittenTicksTest : public MidiFileWriterTest, public ::testing::WithParamInterface<int> {};

// Every event, tempo change and time signature at the tick it was meant for,
// at any resolution: none is moved by rounding to a coarser grid.
TEST_P(WrittenTicksTest, EveryEventLandsOnItsOwnTick) {
    const int resolution = GetParam();
    MidiSong song;
    song.ticksPerQuarter = resolution;
    // Turns a tick into beats, so that everything below can be placed by whole ticks of the
    // resolution under test.
    const auto beat = [&](long tick) { return static_cast<double>(tick) / resolution; };
    // The changes sit one tick after quarter 7 and one tick before quarter 11, where a coarser
    // grid would pull them onto the quarter.
    song.tempo = TempoMap({{0, 97}, {beat(7 * resolution + 1), 133.5}, {beat(11 * resolution - 1), 61}});
    // 4/4 stated again in the middle of a bar restarts the bars there.
    song.timeSignatures = {{0, 4, 4}, {beat(6 * resolution + 1), 4, 4}, {beat(14 * resolution + 1), 5, 8}};
    std::vector<long> ticks;
    std::vector<TimedMidi> events;
    // The step is chosen to stray from the beats: at 24 ticks a quarter it is 15, giving ticks 0,
    // 15, 30 and so on. Sixteen quarters carry the events past both tempo changes.
    for (long tick = 0; tick < 16L * resolution; tick += resolution / 3 + 7) {
        ticks.push_back(tick);
        // The time goes in as seconds, so the writer has to find the tick again through the tempo
        // map.
        events.push_back({song.tempo.secondsAt(beat(tick)), {0xB0, 1, static_cast<std::uint8_t>(ticks.size() % 128)}});
    }
    song.tracks = {{"ticks", events}};
    const std::string path = written(song);

    const MidiSong back = readMidiFile(path);
    // The writer takes a resolution set in the song as it is: 24 stays 24 and is not raised to
    // 960.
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
        // Uses the tempo map that was read back, not the song's. Its tempos are rounded to whole
        // microseconds, and the times were computed from them; the song's exact tempos would drift
        // by more than this millionth of a tick.
        EXPECT_NEAR(back.tempo.beatAt(back.tracks[1].events[i].seconds) * resolution, static_cast<double>(ticks[i]),
                    1e-6)
            << i;
    }
    // The independent reader sees the same ticks.
    const std::vector<std::string> csv = midicsvTrack(path, 2);
    ASSERT_EQ(csv.size(), ticks.size() + 1); // the track's name first
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        // With a start position of 0, rfind is a prefix test: it returns 0 only if the line begins
        // with this text. The controller's value after it is not compared.
        EXPECT_EQ(csv[i + 1].rfind("2, " + std::to_string(ticks[i]) + ", Control_c, 0, 1, ", 0), 0u) << csv[i + 1];
    }
}

// From a coarse grid of 24 up to 32767, the largest resolution that fits in 15 bits.
INSTANTIATE_TEST_SUITE_P(Resolutions, WrittenTicksTest, ::testing::Values(24, 96, 600, 960, 1024, 15360, 32767));

} // namespace
