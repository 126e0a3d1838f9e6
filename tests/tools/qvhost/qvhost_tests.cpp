// The command-line host, run as a user runs it, through the built module file.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>

#include "midi/midi1.h"
#include "song/midi_file_reader.h"
#include "song/midi_file_writer.h"
#include "tests/support/midicsv.h"
#include "tests/support/random_steps.h"
#include "tests/support/test_directory.h"

namespace {

namespace fs = std::filesystem;
namespace midi1 = gmpi::midi1;

// Runs the built qvhost program through the shell and checks its exit status, its messages and the
// files it writes. A test usually builds a small MidiSong, writes it into a fresh directory, calls
// qvhost() with arguments and reads the result back. The arpeggio is read back as notes at 48 kHz
// sample positions, or as midicsv lines where exact ticks and bytes matter. Most expected numbers
// follow from 120 BPM, where a quarter is 24000 samples and a sixteenth 6000. Status 2 stands for
// a wrong command line and 1 for a file that fails. The directory is removed after each test, so
// no state passes between them.
struct Result {
    int status;
    std::string out;
    std::string err;
};

// Gives bare names in a set, so a test can compare the whole content of a directory at once and
// notice a leftover file as well as a missing one. It does not go into subdirectories.
std::set<std::string> filesIn(const fs::path& directory) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Binary mode keeps the bytes as they are, which the comparisons of whole MIDI files rely on. A
// file that cannot be opened reads as empty, so tests that need to tell the two apart ask
// fs::exists.
std::string slurp(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class QvhostTest : public ::testing::Test {
protected:
    void SetUp() override { dir = freshTestDirectory("qvhost"); }
    void TearDown() override { fs::remove_all(dir); }

    // Runs inside the test directory, so relative names in the arguments resolve there. The
    // arguments are pasted in unquoted: the caller quotes what the shell could split. The two
    // capture files stay in the directory and therefore appear in what filesIn() returns. The
    // status is -1 when the shell did not exit normally.
    Result qvhost(const std::string& arguments) {
        const fs::path out = dir / "stdout.txt";
        const fs::path err = dir / "stderr.txt";
        const std::string command = "cd '" + dir.string() + "' && '" QVHOST_PATH "' " + arguments + " >'" +
                                    out.string() + "' 2>'" + err.string() + "'";
        const int raw = std::system(command.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
    }

    // One track in 4/4 at 120 BPM, written to `file` in the test's folder;
    // at the resolution given, else the writer's.
    void writeTrack(const std::string& file, std::vector<TimedMidi> events, int ticksPerQuarter = 0) {
        MidiSong song;
        song.ticksPerQuarter = ticksPerQuarter;
        song.timeSignatures = {{0, 4, 4}};
        song.tracks.push_back({"keys", std::move(events)});
        writeMidiFile((dir / file).string(), song);
    }

    // A chord of 60, 64 and 67 held for one bar at 120 BPM.
    std::string chordFile() {
        const std::string path = (dir / "chord.mid").string();
        std::vector<TimedMidi> events;
        // The release at 1.95 s comes after the sixteenth at 1.875 s and before the bar line at 2
        // s, so exactly 16 sixteenths find the keys down.
        for (std::uint8_t note : {60, 64, 67}) {
            events.push_back({0.0, {0x90, note, 100}});
            events.push_back({1.95, {0x80, note, 64}});
        }
        MidiSong song;
        song.tracks.push_back({"chord", events});
        song.timeSignatures = {{0, 4, 4}};
        writeMidiFile(path, song);
        return path;
    }

    // One note-on or note-off with its position in samples. The defaulted comparison lets whole
    // lists be compared, and PrintTo makes a mismatch read as "on 60@6000".
    struct Note {
        std::int64_t sample;
        int note;
        bool on;
        bool operator==(const Note&) const = default;
        friend void PrintTo(const Note& n, std::ostream* os) {
            *os << (n.on ? "on " : "off ") << n.note << "@" << n.sample;
        }
    };

    // The arpeggio track of a rendered file, at 48 kHz: the file's tracks are
    // the tempo track and the arpeggio.
    std::vector<Note> arpeggio(const std::string& file, std::size_t trackCount = 2) {
        const std::vector<MidiTrack> tracks = readMidiFile((dir / file).string()).tracks;
        // Not a fatal assertion, since those need a function that returns nothing. The condition
        // below keeps a wrong track count from indexing past the end, and the caller then gets an
        // empty list.
        EXPECT_EQ(tracks.size(), trackCount);
        std::vector<Note> notes;
        if (tracks.size() == trackCount) {
            EXPECT_EQ(tracks[1].name, "arpeggio");
            for (const TimedMidi& e : tracks[1].events) {
                // Rounds to the nearest sample, because a time in seconds is seldom exact: 0.125 s
                // gives 6000. Whatever is not a note-on is entered as an off.
                notes.push_back({std::llround(e.seconds * 48000), midi1::noteOf(e.bytes), midi1::isNoteOn(e.bytes)});
            }
        }
        return notes;
    }

    // Drops positions and note-offs and keeps the order, for tests that care about which pitches
    // follow each other.
    static std::vector<int> noteOns(const std::vector<Note>& notes) {
        std::vector<int> result;
        for (const Note& n : notes) {
            if (n.on) {
                result.push_back(n.note);
            }
        }
        return result;
    }

    fs::path dir;
};

// Searches for whole lines with their spacing, so the column layout is checked along with the
// content. The enum lists give label=value: octave label 1 stands for value 0.
TEST_F(QvhostTest, InfoShowsThePluginAndItsPins) {
    const Result run = qvhost("info '" ARPEGGIATOR_MODULE_PATH "'");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("plugin    QV Arpeggiator\nname      Arpeggiator\ncategory  MIDI\n"), std::string::npos);
    EXPECT_NE(run.out.find("2   Mode       in        enum      1        Off=0, Up=1, Down=2, Up/Down=3, Random=4\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("3   Octave     in        enum      0        1=0, 2=1, 3=2, 4=3, 5=4\n"), std::string::npos);
    EXPECT_NE(run.out.find("5   MIDI Out   out       midi"), std::string::npos);
}

// A mode as typed on the command line and the pitches it must give for the chord 60, 64, 67 over
// two octaves.
struct ModeCase {
    const char* mode;
    std::vector<int> notes; // the first eight steps
};

// Joins the fixture's helpers with a parameter, which lets the plain tests go on using QvhostTest
// without one.
class QvhostModeTest : public QvhostTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(QvhostModeTest, RendersTheArpeggioOnTheSixteenths) {
    const std::string input = chordFile();
    const Result run = qvhost("render '" ARPEGGIATOR_MODULE_PATH "' --in '" + input + "' --out out.mid --mode " +
                              GetParam().mode + " --octaves 2");
    ASSERT_EQ(run.status, 0) << run.err;
    // The chord is on channel 1, so the arpeggio takes 2. The length is rounded up to the bar: the
    // keys go up at 1.95 s, the bar ends at 2.00 s.
    EXPECT_EQ(run.out, "3 notes in, 16 notes out on channel 2, 1 bar (2.00 s)\n");
    const std::vector<Note> notes = arpeggio("out.mid");
    // Sixteen note-ons, each followed by its own note-off. Fatal, since the loop reads indices up
    // to 31.
    ASSERT_EQ(notes.size(), 32u);
    for (std::size_t k = 0; k < 16; ++k) {
        EXPECT_EQ(notes[2 * k].sample, 6000 * static_cast<std::int64_t>(k));
        EXPECT_TRUE(notes[2 * k].on);
        // The note ends half a step after it starts: step 3 rises at 18000 and falls at 21000. The
        // pitch is taken from the note-on before it, so the pair must match whatever the mode.
        EXPECT_EQ(notes[2 * k + 1], (Note{6000 * static_cast<std::int64_t>(k) + 3000, notes[2 * k].note, false}));
    }
    const std::vector<int> played = noteOns(notes);
    EXPECT_EQ(std::vector<int>(played.begin(), played.begin() + 8), GetParam().notes);
}

// Two octaves make six pitches, so "up" starts again at the seventh step, while "up/down" turns at
// 79 without repeating it and goes on with 76. The last case differs in capitals alone: labels are
// matched without regard to case. Tests are numbered because a slash may not stand in a test name.
INSTANTIATE_TEST_SUITE_P(Modes, QvhostModeTest,
                         ::testing::Values(ModeCase{"up", {60, 64, 67, 72, 76, 79, 60, 64}},
                                           ModeCase{"down", {79, 76, 72, 67, 64, 60, 79, 76}},
                                           ModeCase{"up/down", {60, 64, 67, 72, 76, 79, 76, 72}},
                                           ModeCase{"Up/Down", {60, 64, 67, 72, 76, 79, 76, 72}}),
                         [](const auto& info) { return std::to_string(info.index); });

// Without --seed each run draws a fresh seed and says which.
TEST_F(QvhostTest, RandomModeVariesAndSaysItsSeed) {
    const std::string input = chordFile();
    std::set<unsigned> seeds;
    for (const char* out : {"a.mid", "b.mid"}) {
        const Result run =
            qvhost("render '" ARPEGGIATOR_MODULE_PATH "' --in '" + input + "' --mode random --out " + out);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::size_t at = run.out.find("Random drew from seed ");
        ASSERT_NE(at, std::string::npos) << run.out;
        // The text searched for is 22 characters long, so the number starts right after it, and
        // stoul stops at the first character that is no digit.
        const unsigned seed = static_cast<unsigned>(std::stoul(run.out.substr(at + 22)));
        EXPECT_NE(run.out.find("--seed " + std::to_string(seed) + " repeats this\n"), std::string::npos) << run.out;
        // The module draws from this process's generator, seeded so.
        EXPECT_EQ(noteOns(arpeggio(out)), randomSteps({60, 64, 67}, 1, seed, 16));
        seeds.insert(seed);
    }
    // A set drops duplicates, so two entries mean that the two runs drew different seeds.
    EXPECT_EQ(seeds.size(), 2u);
}

// The three keys must come out at their own times, unstepped: on at 0 and off at 1.95 s, which is
// 93600 samples.
TEST_F(QvhostTest, ModeOffPassesTheChordThrough) {
    const std::string input = chordFile();
    ASSERT_EQ(qvhost("render '" ARPEGGIATOR_MODULE_PATH "' --in '" + input + "' --out out.mid --mode off").status, 0);
    EXPECT_EQ(
        arpeggio("out.mid"),
        (std::vector<Note>{
            {0, 60, true}, {0, 64, true}, {0, 67, true}, {93600, 60, false}, {93600, 64, false}, {93600, 67, false}}));
}

// Mode Off: what the module lets through reaches the file with every byte,
// note-off velocities included, as an independent reader sees it.
TEST_F(QvhostTest, ModeOffKeepsEveryPassedByte) {
    // One message of each channel voice kind. The release velocity is 77 and not the usual 64, so
    // that a writer filling in a default would be noticed. The pitch bend bytes 0x01 and 0x40 make
    // 1 + 64 * 128 = 8193, the number midicsv prints.
    const std::vector<std::vector<std::uint8_t>> messages = {
        {0x90, 60, 100}, {0xB0, 7, 99}, {0xC0, 12}, {0xE0, 0x01, 0x40}, {0xD0, 77}, {0xA0, 60, 5}, {0x80, 60, 77},
    };
    MidiSong song;
    song.timeSignatures = {{0, 4, 4}};
    std::vector<TimedMidi> events;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        events.push_back({0.125 * static_cast<double>(i), messages[i]}); // a quarter at 120 BPM is 0.5 s
    }
    song.tracks.push_back({"keys", events});
    writeMidiFile((dir / "keys.mid").string(), song);
    // Output channel 1 is the channel the messages already have, so the status bytes can be
    // compared unchanged. Left to itself the program would pick a channel the input does not use.
    const Result run =
        qvhost("render '" ARPEGGIATOR_MODULE_PATH "' --in keys.mid --out out.mid --mode off --out-channel 1");
    ASSERT_EQ(run.status, 0) << run.err;

    const std::vector<MidiTrack> tracks = readMidiFile((dir / "out.mid").string()).tracks;
    ASSERT_EQ(tracks.size(), 2u);
    // Fatal, and it also shows that nothing was added or dropped before the loop compares the
    // messages one by one.
    ASSERT_EQ(tracks[1].events.size(), messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(tracks[1].events[i].bytes, messages[i]) << i;
    }
    // 960 ticks a quarter: an eighth of a second is 240 ticks.
    EXPECT_EQ(midicsvTrack((dir / "out.mid").string(), 2),
              (std::vector<std::string>{"2, 0, Title_t, \"arpeggio\"", "2, 0, Note_on_c, 0, 60, 100",
                                        "2, 240, Control_c, 0, 7, 99", "2, 480, Program_c, 0, 12",
                                        "2, 720, Pitch_bend_c, 0, 8193", "2, 960, Channel_aftertouch_c, 0, 77",
                                        "2, 1200, Poly_aftertouch_c, 0, 60, 5", "2, 1440, Note_off_c, 0, 60, 77"}));
}

// The gate is the sounding share of a step: a quarter of 6000 samples is 1500, so step 2 ends at
// 13500. Only the ends are checked here; the starts belong to the mode tests.
TEST_F(QvhostTest, GateMovesTheNoteOffs) {
    const std::string input = chordFile();
    ASSERT_EQ(qvhost("render '" ARPEGGIATOR_MODULE_PATH "' --in '" + input + "' --out out.mid --gate 0.25").status, 0);
    const std::vector<Note> notes = arpeggio("out.mid");
    ASSERT_EQ(notes.size(), 32u);
    for (std::size_t k = 0; k < 16; ++k) {
        const std::int64_t fall = 6000 * static_cast<std::int64_t>(k) + 1500;
        EXPECT_EQ(notes[2 * k + 1].sample, fall); // a 64th after the rise: a whole number of ticks
    }
}

// Swing moves odd steps later by its share of a step and leaves even ones in place. At 0.5 step 1
// rises at 9000 instead of 6000, and the following step still rises at 12000.
TEST_F(QvhostTest, SwingDelaysEverySecondStep) {
    const std::string input = chordFile();
    ASSERT_EQ(qvhost("render '" ARPEGGIATOR_MODULE_PATH "' --in '" + input + "' --out out.mid --swing 0.5").status, 0);
    const std::vector<Note> notes = arpeggio("out.mid");
    ASSERT_EQ(notes.size(), 32u);
    for (std::int64_t k = 0; k < 16; ++k) {
        const std::int64_t rise = 6000 * k + (k % 2 == 1 ? 3000 : 0);
        // For step 1, half a step after 9000 would be 12000, just where step 2 rises, so the fall
        // is held to 11999.
        const std::int64_t fall = std::min(rise + 3000, 6000 * (k + 1) - 1); // before the next rise
        EXPECT_EQ(notes[2 * k].sample, rise) << k;
        // At 960 ticks a quarter and 120 BPM a tick is 25 samples, and adding 12 before the
        // division rounds to the nearest. The fall at 11999 is thus written at 12000, the tick on
        // which the next note starts.
        EXPECT_EQ(notes[2 * k + 1].sample, (fall + 12) / 25 * 25) << k; // the file's 25-sample ticks
    }
}

TEST_F(QvhostTest, BuiltInPhraseAndPianoRoll) {
    // Neither --in nor --out is given, so the program plays its built-in phrase and names the MIDI
    // file itself.
    const Result run = qvhost("render '" ARPEGGIATOR_MODULE_PATH "' --svg roll.svg --mode up/down --octaves 2");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "18 notes in, 78 notes out on channel 2, 5 bars (10.00 s)\n");
    EXPECT_TRUE(fs::exists(dir / "arpeggio.mid")); // the default name
    const std::string svg = slurp(dir / "roll.svg");
    // rfind with position 0 can match at the start alone, so this asks whether the text begins
    // with the tag.
    EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

// A chord held for eight beats over a tempo map: four beats at 120, then 60.
std::string chordOverTempoMap(const fs::path& dir) {
    const std::string path = (dir / "map.mid").string();
    MidiSong song;
    // Beat 4 falls at 2 s. From there a beat takes a whole second, so the release at beat 7.9
    // comes at 2 + 3.9 = 5.9 s.
    song.tempo = TempoMap({{0, 120}, {4, 60}});
    // The signature changes on the same beat as the tempo: one bar of 4/4 ends at beat 4, where
    // 3/4 begins.
    song.timeSignatures = {{0, 4, 4}, {4, 3, 4}};
    std::vector<TimedMidi> events;
    for (std::uint8_t note : {60, 64, 67}) {
        events.push_back({0.0, {0x90, note, 100}});
        events.push_back({song.tempo.secondsAt(7.9), {0x80, note, 64}});
    }
    song.tracks.push_back({"chord", events});
    writeMidiFile(path, song);
    return path;
}

TEST_F(QvhostTest, ClockFollowsTheFilesTempoMapAndTheOutputKeepsIt) {
    const std::string input = chordOverTempoMap(dir);
    // Uses the form with an equals sign for --out, where other tests put a space.
    const Result run = qvhost("render '" ARPEGGIATOR_MODULE_PATH "' --in '" + input + "' --out=out.mid --rate 1/8");
    ASSERT_EQ(run.status, 0) << run.err;
    // 7.9 beats: a bar of 4/4, then two of 3/4 end at beat 10, 2 + 6 s in.
    EXPECT_EQ(run.out, "3 notes in, 16 notes out on channel 2, 3 bars (8.00 s)\n");
    const std::vector<Note> notes = arpeggio("out.mid");
    std::vector<std::int64_t> rises;
    for (const Note& n : notes) {
        if (n.on) {
            rises.push_back(n.sample);
        }
    }
    // Eighths from beat 0 to 7.5 lie before the release at 7.9, which makes 16. Fatal, because the
    // loop indexes that far.
    ASSERT_EQ(rises.size(), 16u);
    for (std::int64_t k = 0; k < 16; ++k) {
        // Eighths: 12000 samples apart at 120 BPM, 24000 from beat 4 (96000) on.
        EXPECT_EQ(rises[static_cast<std::size_t>(k)], k <= 8 ? 12000 * k : 96000 + 24000 * (k - 8)) << k;
    }
    // The output has to carry both changes itself. The right sample positions alone could also
    // come from a file with one tempo and shifted ticks.
    const MidiSong out = readMidiFile((dir / "out.mid").string());
    ASSERT_EQ(out.tempo.changes().size(), 2u);
    EXPECT_DOUBLE_EQ(out.tempo.changes()[1].beat, 4);
    EXPECT_DOUBLE_EQ(out.tempo.changes()[1].bpm, 60);
    EXPECT_EQ(out.timeSignatures, (std::vector<TimeSignature>{{0, 4, 4}, {4, 3, 4}}));
}

// The keys keep their beats, not their seconds. The release stays at beat 7.9, so the last quarter
// starts at beat 7, sample 84000 at 240 BPM. Had the 5.9 s been kept, the chord would have lasted
// until beat 23.6.
TEST_F(QvhostTest, BpmReplacesTheMapAndKeepsEveryBeat) {
    const std::string input = chordOverTempoMap(dir);
    ASSERT_EQ(
        qvhost("render '" ARPEGGIATOR_MODULE_PATH "' --in '" + input + "' --out out.mid --bpm 240 --rate 1/4").status,
        0);
    const MidiSong out = readMidiFile((dir / "out.mid").string());
    ASSERT_EQ(out.tempo.changes().size(), 1u);
    EXPECT_DOUBLE_EQ(out.tempo.changes()[0].bpm, 240);
    const std::vector<Note> notes = arpeggio("out.mid");
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back().sample, 12000 * 7 + 6000); // the last quarter's fall, at 240 BPM
}

// A note value as typed, with the length of its step. A quarter is 24000 samples, so an eighth
// triplet is 12000 * 2/3 = 8000 and a dotted eighth 12000 * 3/2 = 18000.
struct RateCase {
    const char* rate;
    std::int64_t stepSamples; // at 120 BPM and 48 kHz
};

class QvhostRateTest : public QvhostTest, public ::testing::WithParamInterface<RateCase> {};

// The chord lies within the first bar, so the bar grid does not restart during it and positions
// are plain multiples of the step, even for dotted values that do not fill a bar evenly.
TEST_P(QvhostRateTest, StepsAreTheNoteValue) {
    const std::string input = chordFile();
    const Result run =
        qvhost("render '" ARPEGGIATOR_MODULE_PATH "' --in '" + input + "' --out out.mid --rate " + GetParam().rate);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::int64_t> rises;
    for (const Note& n : arpeggio("out.mid")) {
        if (n.on) {
            rises.push_back(n.sample);
        }
    }
    // The expected count at the end takes the last sample before the release. For quarters 93599 /
    // 24000 is 3, plus the step at 0 makes 4; for whole notes it leaves the first step alone. This
    // check keeps an empty render from passing the loop.
    ASSERT_GE(rises.size(), 1u);
    for (std::size_t k = 0; k < rises.size(); ++k) {
        // Every rate is a whole number of the file's ticks: each step exactly where it rose.
        EXPECT_EQ(rises[k], GetParam().stepSamples * static_cast<std::int64_t>(k)) << k;
    }
    // Every step while the keys are down (released at 1.95 s, sample 93600).
    EXPECT_EQ(static_cast<std::int64_t>(rises.size()), (93600 - 1) / GetParam().stepSamples + 1);
}

// Takes in triplets and dotted values, and both T and t for a triplet.
INSTANTIATE_TEST_SUITE_P(Rates, QvhostRateTest,
                         ::testing::Values(RateCase{"1/1", 96000}, RateCase{"1/4", 24000}, RateCase{"1/8T", 8000},
                                           RateCase{"1/8.", 18000}, RateCase{"1/16t", 4000}, RateCase{"1/64", 1500},
                                           RateCase{"1/32.", 4500}, RateCase{"1/64T", 1000}),
                         [](const auto& info) { return std::to_string(info.index); });

// An input resolution and a tempo with the step to render, given both as typed and in beats, from
// which the expected ticks are worked out without going through seconds.
struct GridCase {
    int ticksPerQuarter; // of the input
    double bpm;          // tempos whose microseconds a beat do not divide evenly among them
    const char* rate;
    double stepBeats;
};

class QvhostGridTest : public QvhostTest, public ::testing::WithParamInterface<GridCase> {};

// Every step on its exact tick, whatever the resolution and the tempo: the
// tick comes from the step's beat, not from a time turned back into ticks.
// (On the song's grid: a dotted step does not fit a bar.)
TEST_P(QvhostGridTest, EveryStepLandsOnItsTick) {
    const GridCase& c = GetParam();
    MidiSong song;
    song.ticksPerQuarter = c.ticksPerQuarter;
    song.tempo = TempoMap(c.bpm);
    song.timeSignatures = {{0, 4, 4}};
    // The keys go up one tick before beat 8, tick 191 at 24 ticks a quarter, so the step at beat 8
    // finds no key down.
    const std::int64_t release = 8LL * c.ticksPerQuarter - 1;
    std::vector<TimedMidi> events;
    for (std::uint8_t note : {60, 64, 67}) {
        // The third value is the event's tick, given beside the time in seconds so that the
        // input's own positions do not depend on rounding.
        events.push_back({0.0, {0x90, note, 100}, 0});
        events.push_back(
            {song.tempo.secondsAt(static_cast<double>(release) / c.ticksPerQuarter), {0x80, note, 64}, release});
    }
    song.tracks.push_back({"chord", events});
    writeMidiFile((dir / "grid.mid").string(), song);
    const Result run = qvhost("render '" ARPEGGIATOR_MODULE_PATH "' --in grid.mid --out out.mid --grid song --rate " +
                              std::string(c.rate));
    ASSERT_EQ(run.status, 0) << run.err;

    // The output may use a finer resolution than the input, so the expected ticks are counted in
    // the written one.
    const int written = writtenTicksPerQuarter(c.ticksPerQuarter);
    const std::vector<std::string> csv = midicsvTrack((dir / "out.mid").string(), 2);
    std::vector<std::int64_t> ons;
    std::vector<std::int64_t> offs;
    for (const std::string& line : csv) {
        // A line starts "2, 240, ": the track number, comma and space take three characters, and
        // the tick runs to the next comma. The title line is parsed too but goes into neither
        // list.
        const std::int64_t tick = std::stoll(line.substr(3, line.find(',', 3) - 3));
        if (line.find("Note_on_c") != std::string::npos) {
            ons.push_back(tick);
        } else if (line.find("Note_off_c") != std::string::npos) {
            offs.push_back(tick);
        }
    }
    // Two beats of dotted or longer steps would be too few to show a drift; eight steps are the
    // least accepted. It also keeps an empty track from passing.
    ASSERT_GE(ons.size(), 8u);
    ASSERT_EQ(ons.size(), offs.size());
    for (std::size_t k = 0; k < ons.size(); ++k) {
        const double beat = static_cast<double>(k) * c.stepBeats;
        // Works from the step's beat. At 960 written ticks, step 1 of 1/8T is 1/3 of a beat and
        // starts at tick 320; its end, half a step later, is at 480.
        EXPECT_EQ(ons[k], std::llround(beat * written)) << "step " << k;
        EXPECT_EQ(offs[k], std::llround((beat + 0.5 * c.stepBeats) * written)) << "step " << k;
    }
}

// Resolutions run from coarse to 32767, the largest that the 15 bits of a MIDI header can hold.
// The steps in beats follow from the quarter: 1/32T is 1/8 * 2/3 = 1/12.
INSTANTIATE_TEST_SUITE_P(Resolutions, QvhostGridTest,
                         ::testing::Values(GridCase{24, 207, "1/16", 0.25}, GridCase{96, 207, "1/8T", 1.0 / 3},
                                           GridCase{480, 97.3, "1/16.", 0.375}, GridCase{960, 207, "1/16", 0.25},
                                           GridCase{10080, 207, "1/16", 0.25}, GridCase{10080, 207, "1/8T", 1.0 / 3},
                                           GridCase{10080, 133.7, "1/32T", 1.0 / 12},
                                           GridCase{15360, 61.9, "1/64", 1.0 / 16}, GridCase{32767, 207, "1/16", 0.25}),
                         [](const auto& info) { return std::to_string(info.index); });

// Two voices of one pitch: the alto releases it as the soprano strikes it.
TEST_F(QvhostTest, VoicesThatShareAPitchKeepEveryNote) {
    // At 480 ticks a quarter and 120 BPM a second is 960 ticks, so 0.5 s is tick 480 and 1.95 s is
    // tick 1872. The output has twice the resolution, hence 960 and 3744 below.
    MidiSong song;
    song.ticksPerQuarter = 480;
    song.timeSignatures = {{0, 4, 4}};
    // The soprano's track comes first in the file, yet her key at tick 480 must count as struck
    // after the alto's release on that tick. Taken the other way round, the release would end the
    // new note.
    song.tracks.push_back({"soprano", {{0.5, {0x90, 60, 90}, 480}, {1.95, {0x80, 60, 64}, 1872}}});
    song.tracks.push_back({"alto",
                           {{0.0, {0x90, 60, 70}, 0},
                            {0.5, {0x80, 60, 64}, 480},
                            {0.0, {0x90, 64, 70}, 0},
                            {1.95, {0x80, 64, 64}, 1872}}});
    writeMidiFile((dir / "voices.mid").string(), song);
    const Result run = qvhost("render '" ARPEGGIATOR_MODULE_PATH "' --in voices.mid --out out.mid --with-input");
    ASSERT_EQ(run.status, 0) << run.err;
    // The arpeggio goes on over both pitches after the alto's release.
    const std::vector<int> played = noteOns(arpeggio("out.mid", 3));
    // Sixteen steps need key 60 to be down throughout. If the alto's release cancelled the
    // soprano's key, 60 would drop out from step 4, at 0.5 s, and 64 would play alone.
    ASSERT_EQ(played.size(), 16u);
    for (std::size_t k = 0; k < played.size(); ++k) {
        EXPECT_EQ(played[k], k % 2 == 0 ? 60 : 64) << k;
    }
    // The input track holds all three notes on their own channel, with their own starts and ends, at 960
    // ticks a quarter.
    EXPECT_EQ(midicsvTrack((dir / "out.mid").string(), 3),
              (std::vector<std::string>{"3, 0, Title_t, \"input\"", "3, 0, Note_on_c, 0, 60, 70",
                                        "3, 0, Note_on_c, 0, 64, 70", "3, 960, Note_off_c, 0, 60, 64",
                                        "3, 960, Note_on_c, 0, 60, 90", "3, 3744, Note_off_c, 0, 60, 64",
                                        "3, 3744, Note_off_c, 0, 64, 64"}));
}

TEST_F(QvhostTest, ChannelsKeepInputAndArpeggioApart) {
    const std::string path = (dir / "two.mid").string();
    MidiSong song;
    song.timeSignatures = {{0, 4, 4}};
    // Two channels with a key each, 3 (status 0x92) and 6 (0x95), and a sustain pedal on channel
    // 3. The pedal goes up last, at 1.95 s, after both keys.
    song.tracks.push_back({"keys",
                           {{0.0, {0x92, 60, 100}},
                            {0.0, {0x95, 72, 100}},
                            {0.0, {0xB2, 64, 127}},
                            {1.9, {0x82, 60, 64}},
                            {1.9, {0x85, 72, 64}},
                            {1.95, {0xB2, 64, 0}}}});
    writeMidiFile(path, song);
    // Three options with separate effects: --channel picks what the plugin hears, --out-channel
    // where the arpeggio is written, and --input-channel where the copied input goes.
    const Result run = qvhost("render '" ARPEGGIATOR_MODULE_PATH "' --in '" + path +
                              "' --out out.mid --channel 3 --out-channel 10 --with-input --input-channel=12");
    ASSERT_EQ(run.status, 0) << run.err;
    const MidiSong out = readMidiFile((dir / "out.mid").string());
    // The tempo track, the arpeggio and, because of --with-input, the input. Fatal, as the tracks
    // are indexed below.
    ASSERT_EQ(out.tracks.size(), 3u);
    EXPECT_EQ(out.tracks[1].name, "arpeggio");
    EXPECT_EQ(out.tracks[2].name, "input");
    std::set<int> arpeggioNotes;
    for (const TimedMidi& e : out.tracks[1].events) {
        // Channel 10 on the command line is 9 in the status byte.
        EXPECT_EQ(midi1::channelOf(e.bytes), 9);
        if (midi1::isNoteOn(e.bytes)) {
            arpeggioNotes.insert(midi1::noteOf(e.bytes));
        }
    }
    EXPECT_EQ(arpeggioNotes, (std::set<int>{60})); // channel 6's key was not heard
    for (const TimedMidi& e : out.tracks[2].events) {
        EXPECT_EQ(midi1::channelOf(e.bytes), 11); // the whole input, pedal included
    }
    // All six events are there, channel 6's included: --channel narrows what is arpeggiated and
    // not what is copied.
    EXPECT_EQ(out.tracks[2].events.size(), 6u);
}

// A drum kit on channel 10 is not arpeggiated unless --channel names it;
// --channel may name several channels.
TEST_F(QvhostTest, DrumsFeedTheArpeggioOnlyWhenNamed) {
    // One key on each of channels 1, 10 and 3, with pitches of their own, so the pitches in the
    // output tell which channels were heard.
    MidiSong song;
    song.timeSignatures = {{0, 4, 4}};
    song.tracks.push_back({"band",
                           {{0.0, {0x90, 60, 100}},
                            {0.0, {0x99, 36, 100}},
                            {0.0, {0x92, 72, 100}},
                            {1.9, {0x80, 60, 64}},
                            {1.9, {0x89, 36, 64}},
                            {1.9, {0x82, 72, 64}}}});
    writeMidiFile((dir / "band.mid").string(), song);
    // Without the option the two melodic channels are heard and the drum is not. Naming 10 brings
    // in the drum and leaves the others out. Repeating the option adds channels: 1 and 10 give 60
    // and 36, without 72.
    const std::vector<std::pair<std::string, std::set<int>>> cases = {
        {"", {60, 72}}, {"--channel 10", {36}}, {"--channel 1 --channel=10", {36, 60}}};
    for (const auto& [options, heard] : cases) {
        const Result run =
            qvhost("render '" ARPEGGIATOR_MODULE_PATH "' --in band.mid --out out.mid --mode up " + options);
        ASSERT_EQ(run.status, 0) << run.err;
        // Channels 1, 3 and 10 are taken: the arpeggio goes on 2.
        EXPECT_NE(run.out.find(" notes out on channel 2, "), std::string::npos) << run.out;
        const std::vector<Note> notes = arpeggio("out.mid");
        // Offs are taken in along with ons. This does no harm, since a note's end carries the same
        // pitch as its start.
        std::set<int> played;
        for (const Note& note : notes) {
            played.insert(note.note);
        }
        EXPECT_EQ(played, heard) << options;
    }
}

// --program gives the arpeggio its sound: a program change at its start,
// on its channel, before its first note.
TEST_F(QvhostTest, ProgramStartsTheArpeggio) {
    // Programs and channels are counted from 1 on the command line and from 0 in the file, so 25
    // on channel 4 must appear as 24 on channel 3.
    const std::string input = chordFile();
    const Result run =
        qvhost("render '" ARPEGGIATOR_MODULE_PATH "' --in '" + input + "' --out out.mid --program 25 --out-channel 4");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = midicsvTrack((dir / "out.mid").string(), 2);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "2, 0, Program_c, 3, 24");
    // Compares the beginning of the line and leaves the velocity open.
    EXPECT_EQ(lines[2].rfind("2, 0, Note_on_c, 3, 60, ", 0), 0u) << lines[2];
}

// A tune played by hand, each key 15 ms after its step and let go before the
// next: within the catch window (a quarter of a step, by default) each note
// starts at once; without it each plays on the next step for the Clock's
// gate. Either way every note sounds, none is lost.
TEST_F(QvhostTest, KeysStruckLateSoundEveryNote) {
    std::vector<TimedMidi> tune;
    const std::uint8_t pitches[] = {60, 62, 64, 65, 67, 69, 71, 72};
    for (int k = 0; k < 8; ++k) {
        const double at = 0.25 * k + 0.015; // eighths at 120 BPM, a little late
        tune.push_back({at, {0x90, pitches[k], 90}});
        tune.push_back({at + 0.2, {0x80, pitches[k], 64}});
    }
    writeTrack("tune.mid", tune);
    for (const std::string catchShare : {"0.25", "0"}) {
        const Result run =
            qvhost("render '" ARPEGGIATOR_MODULE_PATH "' --in tune.mid --out out.mid --rate 1/8 --catch " + catchShare);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out.rfind("8 notes in, 8 notes out", 0), 0u) << catchShare << ": " << run.out;
        std::vector<int> played;
        for (const Note& n : arpeggio("out.mid")) {
            if (n.on) {
                played.push_back(n.note);
                // An eighth at 120 BPM is 12,000 frames; 15 ms, 720 (on the written file's ticks, 725).
                const std::int64_t lateness = n.sample % 12000;
                EXPECT_NEAR(static_cast<double>(lateness), catchShare == "0" ? 0.0 : 720.0, 10.0)
                    << n.note << " with --catch " << catchShare;
            }
        }
        EXPECT_EQ(played, std::vector<int>(std::begin(pitches), std::end(pitches))) << catchShare;
    }
}

// A piece at 10,080 ticks a quarter (written at 20,160, where a tick is
// less than a sample and a half): swung sixteenths whose gate reaches the
// next step end exactly on its tick, never one early.
TEST_F(QvhostTest, SwungNotesKeepTheirLengthsAtTenThousandTicks) {
    writeTrack("fine.mid",
               {{0.0, {0x90, 60, 100}, 0},
                {0.0, {0x90, 64, 100}, 0},
                {4.0, {0x80, 60, 64}, 80640},
                {4.0, {0x80, 64, 64}, 80640}},
               10080);
    ASSERT_EQ(qvhost("render '" ARPEGGIATOR_MODULE_PATH "' --in fine.mid --out out.mid --swing 0.75").status, 0);
    std::map<int, std::int64_t> started;
    std::set<std::int64_t> lengths;
    for (const std::string& line : midicsvTrack((dir / "out.mid").string(), 2)) {
        int tick = 0, channel = 0, note = 0;
        if (std::sscanf(line.c_str(), "2, %d, Note_on_c, %d, %d", &tick, &channel, &note) == 3) {
            started[note] = tick;
        } else if (std::sscanf(line.c_str(), "2, %d, Note_off_c, %d, %d", &tick, &channel, &note) == 3) {
            lengths.insert(tick - started[note]);
        }
    }
    // Sixteenths of 5,040 ticks, half gated; the swung ones cut at the next rise, a quarter of a step.
    EXPECT_EQ(lengths, (std::set<std::int64_t>{1260, 2520}));
}

// Two parts, both heard: only the one the arpeggio plays from (the lowest
// with a program) gives it its program, volume and pan; --program wins over
// any program of theirs. The other part's bend, which the module passes on,
// still reaches it.
TEST_F(QvhostTest, TheArpeggiosChannelCarriesOnlyItsOwnSound) {
    writeTrack("parts.mid", {{0.0, {0xC2, 40}},
                             {0.0, {0xB2, 7, 50}},
                             {0.0, {0xC1, 24}},
                             {0.0, {0xB1, 7, 100}},
                             {0.0, {0xB1, 10, 20}},
                             {0.0, {0x91, 60, 100}},
                             {0.0, {0x92, 67, 100}},
                             {0.5, {0xE2, 0, 0x50}},
                             {2.0, {0x81, 60, 64}},
                             {2.0, {0x82, 67, 64}}});
    const auto nonNotes = [&](const std::string& file) {
        std::vector<std::string> kept;
        for (const std::string& line : midicsvTrack((dir / file).string(), 2)) {
            if (line.find("Program_c") != std::string::npos || line.find("Control_c") != std::string::npos ||
                line.find("Pitch_bend_c") != std::string::npos) {
                kept.push_back(line);
            }
        }
        return kept;
    };
    ASSERT_EQ(qvhost("render '" ARPEGGIATOR_MODULE_PATH "' --in parts.mid --out own.mid --out-channel 4").status, 0);
    const std::vector<std::string> own = nonNotes("own.mid");
    EXPECT_EQ(std::count_if(own.begin(), own.end(),
                            [](const std::string& l) { return l.find("Program_c") != std::string::npos; }),
              1);
    EXPECT_NE(std::find(own.begin(), own.end(), "2, 0, Program_c, 3, 24"), own.end());
    EXPECT_NE(std::find(own.begin(), own.end(), "2, 0, Control_c, 3, 7, 100"), own.end());
    EXPECT_NE(std::find(own.begin(), own.end(), "2, 0, Control_c, 3, 10, 20"), own.end());
    EXPECT_EQ(std::find(own.begin(), own.end(), "2, 0, Control_c, 3, 7, 50"), own.end()) << "the other part's volume";
    EXPECT_NE(std::find(own.begin(), own.end(), "2, 960, Pitch_bend_c, 3, 10240"), own.end())
        << "the bend: " << ::testing::PrintToString(own);
    ASSERT_EQ(qvhost("render '" ARPEGGIATOR_MODULE_PATH "' --in parts.mid --out given.mid --out-channel 4 --program 82")
                  .status,
              0);
    const std::vector<std::string> given = nonNotes("given.mid");
    std::vector<std::string> programsGiven;
    std::copy_if(given.begin(), given.end(), std::back_inserter(programsGiven),
                 [](const std::string& l) { return l.find("Program_c") != std::string::npos; });
    EXPECT_EQ(programsGiven, (std::vector<std::string>{"2, 0, Program_c, 3, 81"}));
}

// A piece whose last note-off falls on a bar line has no bar after it.
TEST_F(QvhostTest, PieceEndingOnABarLineCountsNoBarAfterIt) {
    // The keys go up at 2.0 s, exactly where the first 4/4 bar ends at 120 BPM. Counting the bar
    // in which that moment lies would give 2 bars, and a step there would be a 17th note.
    MidiSong song;
    song.timeSignatures = {{0, 4, 4}};
    song.tracks.push_back(
        {"chord", {{0.0, {0x90, 60, 100}}, {0.0, {0x90, 64, 100}}, {2.0, {0x80, 60, 64}}, {2.0, {0x80, 64, 64}}}});
    writeMidiFile((dir / "bar.mid").string(), song);
    const Result run = qvhost("render '" ARPEGGIATOR_MODULE_PATH "' --in bar.mid --out out.mid");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "2 notes in, 16 notes out on channel 2, 1 bar (2.00 s)\n");
    const std::vector<Note> notes = arpeggio("out.mid");
    const auto ons = std::count_if(notes.begin(), notes.end(), [](const Note& n) { return n.on; });
    EXPECT_EQ(ons * 2, static_cast<std::ptrdiff_t>(notes.size())); // every note ends
    // The last event may fall on the bar line, sample 96000, but not after it.
    EXPECT_LE(notes.back().sample, 96000);
}

// A render lasts to the file's End of Track (four bars here, the chord in
// the first beat), latched notes included; what still sounds then plays out
// for --tail, and every note ends in the file.
TEST_F(QvhostTest, RenderLastsToTheEndOfTrackAndEndsEveryNote) {
    MidiSong song;
    song.timeSignatures = {{0, 4, 4}};
    song.endBeat = 16;
    song.tracks.push_back(
        {"chord", {{0.0, {0x90, 60, 100}}, {0.0, {0x90, 64, 100}}, {0.4, {0x80, 60, 64}}, {0.4, {0x80, 64, 64}}}});
    writeMidiFile((dir / "short.mid").string(), song);
    struct Case {
        const char* tail;
        std::int64_t lastOff; // the last note-off's sample
        const char* seconds;
    };
    // Sixteenths of 6,000 samples; a step at every one to the end (96 in 8 s), each 12,000 long at 200%.
    for (const Case& c : {Case{"10", 384000 + 6000, "8.12"}, Case{"0", 384000, "8.00"}}) {
        const Result run = qvhost("render '" PATTERN_ARPEGGIATOR_MODULE_PATH
                                  "' --in short.mid --set Latch=Hold --set Gate=200% --out out.mid --tail " +
                                  std::string(c.tail));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("(" + std::string(c.seconds) + " s)"), std::string::npos) << run.out;
        const std::vector<Note> notes = arpeggio("out.mid");
        std::map<int, int> open;
        for (const Note& n : notes) {
            open[n.note] += n.on ? 1 : -1;
            EXPECT_GE(open[n.note], 0) << n.note << "@" << n.sample;
        }
        for (const auto& [note, count] : open) {
            EXPECT_EQ(count, 0) << "note " << note << " never ends (tail " << c.tail << ")";
        }
        ASSERT_FALSE(notes.empty());
        EXPECT_EQ(std::count_if(notes.begin(), notes.end(), [](const Note& n) { return n.on; }), 64);
        EXPECT_EQ(notes.back().sample, c.lastOff) << c.tail;
    }
}

// A tune played by hand, each key a tick after its step and let go exactly
// on the next one (as abcmidi's detune writes it): every key sounds, caught
// a tick late, through either arpeggiator.
TEST_F(QvhostTest, ATuneKeyByKeySoundsEveryKey) {
    std::vector<TimedMidi> events;
    const std::vector<std::uint8_t> tune = {60, 62, 64, 65, 67, 69, 71, 72, 74, 72, 71, 69};
    for (std::size_t i = 0; i < tune.size(); ++i) {
        const auto step = static_cast<std::int64_t>(i) * 480; // eighths at 960 ticks a quarter
        events.push_back({static_cast<double>(step + 1) / 1920, {0x90, tune[i], 100}, step + 1});
        events.push_back({static_cast<double>(step + 480) / 1920, {0x80, tune[i], 64}, step + 480});
    }
    writeTrack("tune.mid", events, 960);
    for (const std::string& module : {std::string("'" ARPEGGIATOR_MODULE_PATH "' --mode up"),
                                      std::string("'" PATTERN_ARPEGGIATOR_MODULE_PATH "'")}) {
        const Result run = qvhost("render " + module + " --in tune.mid --rate 1/8 --out out.mid");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out.rfind("12 notes in, 12 notes out", 0), 0u) << module << ": " << run.out;
        EXPECT_EQ(noteOns(arpeggio("out.mid")), std::vector<int>(tune.begin(), tune.end())) << module;
    }
}

// --lane is the lane's --set lines in one string.
TEST_F(QvhostTest, LaneIsItsStepsSet) {
    const std::string render = "render '" PATTERN_ARPEGGIATOR_MODULE_PATH "' --with-input --out ";
    ASSERT_EQ(qvhost(render + "typed.mid --lane 'A.3-x?'").status, 0);
    ASSERT_EQ(qvhost(render + "set.mid --set Steps=6 --set 'Step 1=Accent' --set 'Step 2=Rest' "
                              "--set 'Step 3=Ratchet 3' --set 'Step 4=Tie' --set 'Step 5=On' --set 'Step 6=Maybe'")
                  .status,
              0);
    EXPECT_EQ(slurp(dir / "typed.mid"), slurp(dir / "set.mid"));
    const Result bad = qvhost(render + "bad.mid --lane 'x.y'");
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err.rfind("qvhost: --lane x.y: 'y' at step 3 is no step", 0), 0u) << bad.err;
}

// A plugin with a Bar pin hears every bar line of the time signatures: the
// Pattern Arpeggiator's swing counts its pairs from each, so in 3/8 at
// eighths every downbeat is on its beat (without Bar, bar 2's came late).
TEST_F(QvhostTest, BarLinesKeepThePluginsSwingOffTheDownbeats) {
    MidiSong song;
    song.timeSignatures = {{0, 3, 8}};
    song.tracks.push_back({"key", {{0.0, {0x90, 60, 100}}, {2.2, {0x80, 60, 64}}}});
    writeMidiFile((dir / "three-eight.mid").string(), song);
    const Result run = qvhost("render '" PATTERN_ARPEGGIATOR_MODULE_PATH
                              "' --in three-eight.mid --rate 1/8 --set Swing=75% --set Gate=25% --out out.mid");
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::int64_t> ons;
    for (const Note& n : arpeggio("out.mid")) {
        if (n.on) {
            ons.push_back(n.sample);
        }
    }
    // Eighths of 12,000 samples, bars of 36,000; the second of each bar's pairs 6,000 late.
    const std::vector<std::int64_t> bar = {0, 12000 + 6000, 24000};
    ASSERT_GE(ons.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(ons[i], 36000 * static_cast<std::int64_t>(i / 3) + bar[i % 3]) << "step " << i + 1;
    }
}

// --latch renders as if each chord were held until the next one; the input
// written beside it keeps its own note-offs.
TEST_F(QvhostTest, LatchHoldsEachChordUntilTheNext) {
    // The first chord is released at 0.3 s, long before the next key at 1.0 s, which leaves a gap
    // for --latch to fill. The last key has no chord after it.
    MidiSong song;
    song.timeSignatures = {{0, 4, 4}};
    song.tracks.push_back({"keys",
                           {{0.0, {0x90, 60, 100}},
                            {0.0, {0x90, 64, 100}},
                            {0.3, {0x80, 60, 64}},
                            {0.3, {0x80, 64, 64}},
                            {1.0, {0x90, 72, 100}},
                            {1.1, {0x80, 72, 64}}}});
    writeMidiFile((dir / "keys.mid").string(), song);
    // Both renders share these options and differ in --latch alone, so a difference between them
    // comes from it.
    const std::string render = "render '" ARPEGGIATOR_MODULE_PATH "' --in keys.mid --mode up --with-input --out ";
    ASSERT_EQ(qvhost(render + "held.mid --latch").status, 0);
    ASSERT_EQ(qvhost(render + "plain.mid").status, 0);
    // Sixteenths at 120 BPM are 6,000 frames: the first chord's steps go on to the second chord.
    const auto stepsOf = [](const std::vector<Note>& notes, int note) {
        return std::count_if(notes.begin(), notes.end(), [&](const Note& n) { return n.on && n.note == note; });
    };
    const std::vector<Note> held = arpeggio("held.mid", 3);
    const std::vector<Note> plain = arpeggio("plain.mid", 3);
    // Unlatched, the chord covers the steps at 0, 0.125 and 0.25 s. Latched, it goes on to 0.875
    // s, which makes 8. Counting both pitches together keeps the check free of which one a step
    // plays.
    EXPECT_EQ(stepsOf(plain, 60) + stepsOf(plain, 64), 3);
    EXPECT_EQ(stepsOf(held, 60) + stepsOf(held, 64), 8);
    for (const Note& n : held) {
        // For a note-on, being before 1 s (sample 48000) and being another pitch than 72 must go
        // together: neither chord may sound in the other's time. Note-offs pass unchecked, since
        // one may fall later.
        EXPECT_TRUE(n.on ? (n.sample < 48000) == (n.note != 72) : true) << n.note << "@" << n.sample;
    }
    // With no chord to follow it, the last one is not prolonged: its step count is the same with
    // and without the option.
    EXPECT_EQ(stepsOf(held, 72), stepsOf(plain, 72));
    // The copied input shows the release as it was played: at 1920 ticks a second, 0.3 s is tick
    // 576.
    const std::vector<std::string> input = midicsvTrack((dir / "held.mid").string(), 3);
    EXPECT_NE(std::find(input.begin(), input.end(), "3, 576, Note_off_c, 0, 60, 64"), input.end()); // 0.3 s
}

// In 7/8 at quarter steps, the bar grid (the default) has a step on every
// downbeat; the song's grid counts quarters from the start across the bars.
TEST_F(QvhostTest, BarGridStepsOnEveryDownbeat) {
    MidiSong song;
    song.ticksPerQuarter = 960;
    song.timeSignatures = {{0, 7, 8}};
    // A 7/8 bar is 3.5 quarters, so 10.5 is the end of the third bar. Releasing a millisecond
    // earlier keeps a step on that bar line from sounding.
    const double end = song.tempo.secondsAt(10.5) - 0.001;
    song.tracks.push_back(
        {"chord",
         {{0.0, {0x90, 60, 100}, 0}, {0.0, {0x90, 64, 100}, 0}, {end, {0x80, 60, 64}}, {end, {0x80, 64, 64}}}});
    writeMidiFile((dir / "seven.mid").string(), song);
    // On the bar grid the count starts anew at 3.5 and 7, so the last step of the first two bars
    // is cut to half a beat. The song's grid runs on through the bar lines and so misses the
    // downbeat at 3.5.
    const std::vector<std::pair<std::string, std::vector<double>>> cases = {
        {"", {0, 1, 2, 3, 3.5, 4.5, 5.5, 6.5, 7, 8, 9, 10}}, {"--grid song", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}};
    for (const auto& [options, beats] : cases) {
        ASSERT_EQ(
            qvhost("render '" ARPEGGIATOR_MODULE_PATH "' --in seven.mid --out out.mid --rate 1/4 " + options).status,
            0);
        std::vector<double> rises;
        for (const Note& n : arpeggio("out.mid")) {
            if (n.on) {
                // 24000 samples are a beat. The expected beats are multiples of a half, which a
                // double holds exactly, so the lists can be compared without a tolerance.
                rises.push_back(static_cast<double>(n.sample) / 24000); // 120 BPM
            }
        }
        EXPECT_EQ(rises, beats) << options;
    }
}

// --start next-step (the default) starts a chord on the next step: a rolled
// chord's first key and a late one wait for it; at-once starts on the key.
TEST_F(QvhostTest, ChordsStartOnTheNextStepUnlessAtOnce) {
    MidiSong song;
    song.timeSignatures = {{0, 4, 4}};
    // Sixteenths at 120 BPM are 0.125 s: keys rolled in after the first step, before the second.
    song.tracks.push_back({"rolled",
                           {{0.05, {0x90, 60, 100}},
                            {0.07, {0x90, 64, 100}},
                            {0.09, {0x90, 67, 100}},
                            {0.98, {0x80, 60, 64}},
                            {0.98, {0x80, 64, 64}},
                            {0.98, {0x80, 67, 64}}}});
    writeMidiFile((dir / "rolled.mid").string(), song);
    // By default the first note waits for step 1 at 6000 and lasts its half step. At once, key 60
    // sounds at 0.05 s, sample 2400, and is cut at 3000, where the first step falls. The second
    // step then brings 64 at 6000, a step earlier than by default.
    const std::vector<std::pair<std::string, std::vector<Note>>> cases = {
        {"", {{6000, 60, true}, {9000, 60, false}, {12000, 64, true}}},
        {"--start at-once", {{2400, 60, true}, {3000, 60, false}, {6000, 64, true}}}}; // a blip, cut at the fall
    for (const auto& [options, first] : cases) {
        ASSERT_EQ(
            qvhost("render '" ARPEGGIATOR_MODULE_PATH "' --in rolled.mid --out out.mid --mode up " + options).status,
            0);
        const std::vector<Note> notes = arpeggio("out.mid");
        ASSERT_GE(notes.size(), 3u) << options;
        // Compares three events, enough to see the first note's start and end and the start of the
        // second.
        EXPECT_EQ(std::vector<Note>(notes.begin(), notes.begin() + 3), first) << options;
    }
}

// As a published sequencer's export has it: running status goes on after a
// text event. Such a file renders, every key heard.
TEST_F(QvhostTest, RunningStatusAfterAMetaEventRenders) {
    // The lengths are given because the literals hold zero bytes, at which a plain conversion to a
    // string would stop. The second key, 0x40, follows the text event without a status byte of its
    // own, so a reader must still remember the one before the text.
    const std::string track("\0\x90\x3C\x40\0\xFF\x01\x02hi\0\x40\x40\x83\x60\x3C\x00\0\x40\x00\0\xFF\x2F\0", 24);
    std::string file("MThd\0\0\0\6\0\0\0\1\x01\xE0MTrk\0\0\0", 21);
    // The last of the four bytes of the track length. The header text supplies the other three as
    // zeros, which is enough for a track shorter than 256 bytes.
    file += static_cast<char>(track.size());
    file += track;
    // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
    // closed before the program reads it.
    std::ofstream(dir / "exported.mid", std::ios::binary) << file;
    const Result run = qvhost("render '" ARPEGGIATOR_MODULE_PATH "' --in exported.mid --out out.mid");
    ASSERT_EQ(run.status, 0) << run.err;
    // Two notes counted means that the second key was understood; the zero-velocity events that
    // end them are not counted as notes.
    EXPECT_EQ(run.out.rfind("2 notes in, ", 0), 0u) << run.out;
    std::set<int> played;
    for (const Note& n : arpeggio("out.mid")) {
        played.insert(n.note);
    }
    EXPECT_EQ(played, (std::set<int>{60, 64}));
}

// --seed sets a plugin's Seed pin; a plugin without one draws, if at all,
// from the C library, and --seed says that it seeds only that.
TEST_F(QvhostTest, SeedSetsTheSeedPinOrSaysWhatItSeeds) {
    const std::string random = "render '" PATTERN_ARPEGGIATOR_MODULE_PATH "' --set Order=Random --out ";
    ASSERT_EQ(qvhost(random + "a.mid --seed 5").status, 0);
    ASSERT_EQ(qvhost(random + "b.mid --set Seed=5").status, 0);
    ASSERT_EQ(qvhost(random + "c.mid").status, 0);
    EXPECT_EQ(slurp(dir / "a.mid"), slurp(dir / "b.mid"));
    EXPECT_NE(slurp(dir / "a.mid"), slurp(dir / "c.mid"));
    const Result run = qvhost("render '" TRANSPOSER_MODULE_PATH "' --seed 5 --out out.mid");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("--seed 5 seeds only the C library's generator: plugin \"QV Transposer\" has no Seed pin\n"),
              std::string::npos)
        << run.out;
}

// The seed must fix the draw in two ways: against randomSteps, run in this process with the same
// seed, and between two renders, whose files have to agree byte for byte.
TEST_F(QvhostTest, SeedRepeatsARandomRender) {
    const std::string input = chordFile();
    const std::string render =
        "render '" ARPEGGIATOR_MODULE_PATH "' --in '" + input + "' --mode random --seed 77 --out ";
    const Result first = qvhost(render + "a.mid");
    ASSERT_EQ(first.status, 0);
    EXPECT_EQ(first.out.find("Random drew"), std::string::npos); // the seed was given
    ASSERT_EQ(qvhost(render + "b.mid").status, 0);
    EXPECT_EQ(noteOns(arpeggio("a.mid")), randomSteps({60, 64, 67}, 1, 77, 16));
    EXPECT_EQ(slurp(dir / "a.mid"), slurp(dir / "b.mid"));
}

TEST_F(QvhostTest, OutputThatIsTheInputByAnotherNameIsRefused) {
    const std::string input = chordFile();
    // A symbolic link, a hard link and a longer path are three ways to name one file under
    // different text. Comparing the two arguments as strings would miss them.
    fs::create_symlink(dir / "chord.mid", dir / "link.mid");
    fs::create_hard_link(dir / "chord.mid", dir / "hard.mid");
    const std::string before = slurp(dir / "chord.mid");
    for (const char* out : {"link.mid", "hard.mid", "./chord.mid", "../"}) {
        // "../" stands for a path that leaves the directory and enters it again. It is put
        // together here because the directory's name is known only at run time.
        const std::string target = std::string(out) == "../" ? "../" + dir.filename().string() + "/chord.mid" : out;
        const Result run = qvhost("render '" ARPEGGIATOR_MODULE_PATH "' --in chord.mid --out " + target);
        EXPECT_EQ(run.status, 2) << target;
        EXPECT_NE(run.err.find("--in and --out name the same file"), std::string::npos) << run.err;
    }
    // An error message alone would not do: the input must also be unchanged after four attempts to
    // write over it.
    EXPECT_EQ(slurp(dir / "chord.mid"), before);
}

// The WAV's peak, its frames, and what a gain does to it.
struct Wav {
    int peak = 0;
    sf_count_t frames = 0;
};

// Opens the file for its length and its loudest sample over both channels. A file that cannot be
// opened is recorded as a failure and gives zeros, as a function with a result cannot use a fatal
// assertion.
Wav readWav(const fs::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    Wav wav;
    if (file == nullptr) {
        ADD_FAILURE() << path << ": " << sf_strerror(nullptr);
        return wav;
    }
    std::vector<short> samples(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_short(file, samples.data(), info.frames);
    sf_close(file);
    for (short sample : samples) {
        // Widened to int first, because the magnitude of -32768 does not fit a short.
        wav.peak = std::max(wav.peak, std::abs(static_cast<int>(sample)));
    }
    wav.frames = info.frames;
    return wav;
}

TEST_F(QvhostTest, WavEndsWithTheMusicAtAnAudibleLevel) {
    const std::string input = chordFile();
    const std::string render = "render '" ARPEGGIATOR_MODULE_PATH "' --in '" + input + "' --out out.mid ";
    ASSERT_EQ(qvhost(render + "--wav loud.wav").status, 0);
    ASSERT_EQ(qvhost(render + "--wav raw.wav --gain 0").status, 0);
    ASSERT_EQ(qvhost(render + "--wav half.wav --gain -6.0206").status, 0);
    const Wav loud = readWav(dir / "loud.wav");
    const Wav raw = readWav(dir / "raw.wav");
    const Wav half = readWav(dir / "half.wav");
    EXPECT_NEAR(loud.peak, 0.89125 * 32767, 2); // -1 dBFS
    EXPECT_LT(raw.peak, loud.peak);             // the synthesizer's own level is quieter here
    // Both peaks were rounded to whole samples, so half of one may differ from the other by a
    // little over one.
    EXPECT_NEAR(half.peak, raw.peak / 2.0, 1.5);
    // The last note ends at 1.875 s + 3000 samples: two seconds after it, to the period.
    EXPECT_NEAR(static_cast<double>(loud.frames), (1.875 * 48000 + 3000) + 2 * 48000, 64);
}

// Here the sound fails while the MIDI and SVG outputs could have been written. The render has to
// succeed as a whole before it replaces older files.
TEST_F(QvhostTest, FailedRenderLeavesExistingOutputsAsTheyWere) {
    std::ofstream(dir / "out.mid") << "an older render";
    std::ofstream(dir / "out.svg") << "an older roll";
    const Result run =
        qvhost("render '" ARPEGGIATOR_MODULE_PATH "' --out out.mid --svg out.svg --wav out.wav --sf2 none.sf2");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(
        run.err,
        "qvhost: out.wav: none.sf2: no such soundfont (Debian's fluid-soundfont-gm has one; --sf2 picks another)\n");
    EXPECT_EQ(slurp(dir / "out.mid"), "an older render");
    EXPECT_EQ(slurp(dir / "out.svg"), "an older roll");
    // Lists the whole directory, so a partly written out.wav or a temporary file left behind would
    // fail the test too.
    EXPECT_EQ(filesIn(dir), (std::set<std::string>{"out.mid", "out.svg", "stderr.txt", "stdout.txt"}));
}

TEST_F(QvhostTest, FileLastingDaysIsRefusedNotRendered) {
    const std::string path = (dir / "days.mid").string();
    MidiSong song;
    song.timeSignatures = {{0, 4, 4}};
    // Two events are enough, as the length comes from the last: 90000 s / 3600 = 25 hours.
    song.tracks.push_back({"late", {{0.0, {0x90, 60, 100}}, {90000.0, {0x80, 60, 64}}}});
    writeMidiFile(path, song);
    const Result run = qvhost("render '" ARPEGGIATOR_MODULE_PATH "' --in days.mid --out out.mid");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "qvhost: days.mid: lasts 25.0 hours; qvhost renders up to 24\n");
    EXPECT_FALSE(fs::exists(dir / "out.mid"));
}

// Twenty hours at the file's own tempo, forty at half of it.
TEST_F(QvhostTest, FileRetimedPastADayIsRefusedNotRendered) {
    const std::string path = (dir / "slow.mid").string();
    MidiSong song;
    song.timeSignatures = {{0, 4, 4}};
    // 72000 s is 20 hours, within the limit as the file stands. At 60 instead of 120 BPM it
    // becomes 40, so the limit has to be applied after the new tempo.
    song.tracks.push_back({"late", {{0.0, {0x90, 60, 100}}, {72000.0, {0x80, 60, 64}}}});
    writeMidiFile(path, song);
    const Result run = qvhost("render '" ARPEGGIATOR_MODULE_PATH "' --in slow.mid --out out.mid --bpm 60");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "qvhost: slow.mid: lasts 40.0 hours; qvhost renders up to 24\n");
    EXPECT_FALSE(fs::exists(dir / "out.mid"));
}

// A wrong module, option or file and the start of the message it must give. Where the expected
// text ends in a line break, it fixes the message to its end.
struct BadCase {
    const char* name;
    std::string module;
    std::string options;
    std::string error;
    int status; // 2 for what the user typed wrong, 1 for a file that fails
};

// Gives the bad-input cases the fixture's directory, which is empty at the start and so can be
// listed whole afterwards.
class QvhostBadInputTest : public QvhostTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(QvhostBadInputTest, OneErrorLineAndNoOutputFile) {
    std::ofstream(dir / "garbage.mid") << "MThd but not really a MIDI file";
    const Result run = qvhost("render " + GetParam().module + " --out out.mid --svg out.svg " + GetParam().options);
    EXPECT_EQ(run.status, GetParam().status) << run.err;
    EXPECT_EQ(run.err.rfind("qvhost: " + GetParam().error, 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(filesIn(dir), (std::set<std::string>{"garbage.mid", "stderr.txt", "stdout.txt"})); // nothing written
}

#define MODULE "'" ARPEGGIATOR_MODULE_PATH "'"
#define PATTERN_MODULE "'" PATTERN_ARPEGGIATOR_MODULE_PATH "'"
INSTANTIATE_TEST_SUITE_P(
    Inputs, QvhostBadInputTest,
    ::testing::Values(
        BadCase{"MissingModule", "no-such.qvp", "", "no-such.qvp: no such file", 1},
        BadCase{"NoEntryPoint", NO_ENTRY_MODULE_PATH, "", NO_ENTRY_MODULE_PATH ": not a module file (no MP_GetFactory)",
                1},
        BadCase{"NoDocument", NO_DOCUMENT_MODULE_PATH, "", NO_DOCUMENT_MODULE_PATH ": carries no description document",
                1},
        BadCase{"MalformedDocument", MALFORMED_MODULE_PATH, "",
                MALFORMED_MODULE_PATH ": malformed description document", 1},
        BadCase{"NoMidiInput", MISSING_PINS_MODULE_PATH, "",
                "plugin \"QV Arpeggiator\" has no MIDI input pin: qvhost drives plugins with a MIDI input and a MIDI "
                "output\n",
                1},
        // --set names a value input of the document, and a value it takes.
        BadCase{"SetUnknownPin", MODULE, "--set Tempo=3",
                "--set Tempo=3: plugin \"QV Arpeggiator\" has no input pin \"Tempo\" (its value inputs: Clock, Reset, "
                "Mode, Octave)\n",
                2},
        BadCase{"SetOutputPin", MODULE, "--set 'MIDI Out=1'",
                "--set MIDI Out=1: plugin \"QV Arpeggiator\" has no input pin", 2},
        BadCase{"SetUnknownLabel", MODULE, "--set Mode=sideways",
                "--set Mode=sideways: Mode is one of Off, Up, Down, Up/Down, Random, not \"sideways\"\n", 2},
        BadCase{"SetBoolOtherwise", MODULE, "--set Reset=maybe",
                "--set Reset=maybe: Reset is true or false (on or off, 1 or 0), not \"maybe\"\n", 2},
        BadCase{"SetBeatBeforeTheStart", MODULE, "--set Mode=down@-1",
                "--set Mode=down@-1: the beat after @ is a number of quarter notes from 0, not \"-1\"\n", 2},
        BadCase{"SetWithoutValue", MODULE, "--set Mode", "--set is PIN=VALUE or PIN=VALUE@BEAT, not \"Mode\"\n", 2},
        BadCase{"TextAsModule", "garbage.mid", "", "garbage.mid: not a module file", 1},
        // The labels come from the module's document.
        BadCase{"BadMode", MODULE, "--mode sideways", "--mode is one of off, up, down", 2},
        BadCase{"BadOctaves", MODULE, "--octaves 6", "--octaves is one of 1, 2, 3, 4, 5", 2},
        BadCase{"UnknownOption", MODULE, "--tempo 90", "unknown option \"--tempo\"", 2},
        BadCase{"RepeatedOutput", MODULE, "--svg=other.svg", "--svg is given more than once", 2},
        BadCase{"MissingSoundfont", MODULE, "--wav out.wav --sf2 none.sf2", "out.wav: none.sf2: no such soundfont", 1},
        // Only our line: the synthesizer's loaders never see it.
        BadCase{"NotASoundfont", MODULE, "--wav out.wav --sf2 garbage.mid",
                "out.wav: garbage.mid: not a soundfont the synthesizer can load\n", 1},
        BadCase{"OutputNamedForAnotherFormat", MODULE, "--wav out.mp3", "--wav names a file ending .wav", 2},
        BadCase{"MissingMidiFile", MODULE, "--in none.mid", "none.mid: no such file", 1},
        BadCase{"MalformedMidiFile", MODULE, "--in garbage.mid", "garbage.mid: not a readable", 1},
        // qvhost's own options, where the plugin has no pin for them: refused, naming --set.
        BadCase{"ModeWithoutAModePin", PATTERN_MODULE, "--mode down --octaves 3",
                "--mode down: plugin \"QV Pattern Arpeggiator\" has no Mode pin; set its own pins with --set "
                "PIN=VALUE (its value inputs: Clock, Reset, Order, Octaves,",
                2},
        BadCase{"OctavesWithoutAnOctavePin", PATTERN_MODULE, "--octaves 3",
                "--octaves 3: plugin \"QV Pattern Arpeggiator\" has no Octave pin; set its own pins with --set", 2},
        BadCase{"SeedPastTheSeedPin", PATTERN_MODULE, "--seed 128",
                "--seed 128: the Seed pin of plugin \"QV Pattern Arpeggiator\" takes 0 to 127\n", 2},
        BadCase{"SwingBesideASwingPin", PATTERN_MODULE, "--swing 0.2",
                "--swing: plugin \"QV Pattern Arpeggiator\" swings with a Swing pin of its own, which --swing would "
                "add to; set its own pins with --set",
                2}),
    [](const auto& info) { return std::string(info.param.name); });

// Another plugin than the arpeggiator: its own pins set by --set, at the
// start and at a beat; its output written as it sent it.
TEST_F(QvhostTest, RendersAnyPluginWithItsPinsSetAtBeats) {
    MidiSong song;
    song.timeSignatures = {{0, 4, 4}};
    song.tracks.push_back({"keys",
                           {{0.0, {0x90, 60, 100}},
                            {0.4, {0x80, 60, 64}},
                            {1.0, {0x90, 60, 90}},
                            {1.4, {0x80, 60, 64}},
                            {2.0, {0x90, 62, 80}},
                            {2.4, {0x80, 62, 64}}}});
    writeMidiFile((dir / "keys.mid").string(), song);
    const Result run =
        qvhost("render '" TRANSPOSER_MODULE_PATH
               "' --in keys.mid --out out.mid --set Semitones=+7 --set semitones=-12@2 --set Bypass=on@4");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "3 notes in, 3 notes out on channel 2, 2 bars (4.00 s); --set Semitones, Bypass\n");
    // A quarter at 120 BPM is 24,000 frames: beat 2 is the second key, beat 4 the third.
    EXPECT_EQ(arpeggio("out.mid"), (std::vector<Note>{{0, 67, true},
                                                      {19200, 67, false},
                                                      {48000, 48, true},
                                                      {67200, 48, false},
                                                      {96000, 62, true},
                                                      {115200, 62, false}}));
}

// Every input pin starts at its document default, as a host sends it first:
// this transposer's document says an octave up, and --set still wins.
TEST_F(QvhostTest, RenderSendsEveryPinItsDocumentDefaultFirst) {
    writeTrack("key.mid", {{0.0, {0x90, 60, 100}}, {0.4, {0x80, 60, 64}}});
    const Result plain = qvhost("render '" OCTAVE_UP_MODULE_PATH "' --in key.mid --out up.mid");
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out, "1 note in, 1 note out on channel 2, 1 bar (2.00 s)\n");
    EXPECT_EQ(arpeggio("up.mid"), (std::vector<Note>{{0, 72, true}, {19200, 72, false}}));
    const Result set = qvhost("render '" OCTAVE_UP_MODULE_PATH "' --in key.mid --out down.mid --set Semitones=-1");
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(arpeggio("down.mid"), (std::vector<Note>{{0, 59, true}, {19200, 59, false}}));
}

// A beat after @ counts on play's own clock: another clock's beats are not known ahead.
TEST_F(QvhostTest, PlaySetsPinsAtBeatsOfItsOwnClockOnly) {
    // A clock other than the internal one together with a beat is a mistake in the command line,
    // hence status 2 and a message that names the clock to use.
    const Result run = qvhost("play '" ARPEGGIATOR_MODULE_PATH "' --clock transport --set Mode=down@4");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "qvhost: --set Mode=down@4: a beat after @ counts on play's own clock, --clock internal\n");
}

// The message lists the commands, so someone who types the bare name learns how to go on; the
// status is that of a wrong command line.
TEST_F(QvhostTest, UsageWithoutCommand) {
    const Result run = qvhost("");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "qvhost: a command is needed: info, render, play or ports (qvhost --help tells more)\n");
}

// Help that was asked for is a result and not an error: status 0 and standard output, so it can be
// piped. For render it works without the MODULE that the command otherwise takes.
TEST_F(QvhostTest, HelpAndVersionGoToStandardOutput) {
    const Result help = qvhost("render --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: qvhost render [OPTIONS] MODULE"), std::string::npos) << help.out;
    const Result version = qvhost("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("qvhost ", 0), 0u);
}

} // namespace
