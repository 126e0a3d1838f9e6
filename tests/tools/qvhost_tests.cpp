// The command-line host, run as a user runs it, through the built module file.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/random_steps.h"
#include "tools/midi_file.h"

namespace {

namespace fs = std::filesystem;

struct Result {
    int status;
    std::string out;
    std::string err;
};

std::set<std::string> filesIn(const fs::path& directory) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

std::string slurp(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class QvhostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A parameterized test's name holds a slash, as in RendersTheArpeggioOnTheSixteenths/0, so
        // this path can be two levels deep; create_directories makes both, where create_directory
        // would fail.
        dir = fs::temp_directory_path() /
              ("qvhost-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Files left by a run that was cut short would break the exact directory listing in
        // OneErrorLineAndNoOutputFile.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs in dir so that relative names such as out.mid land there. The arguments go to the shell
    // as they stand, so callers quote the paths they put in them. The next call overwrites both
    // capture files, which is why their text is copied into the Result.
    Result qvhost(const std::string& arguments) {
        const fs::path out = dir / "stdout.txt";
        const fs::path err = dir / "stderr.txt";
        const std::string command = "cd '" + dir.string() + "' && '" QVHOST_PATH "' " + arguments + " >'" +
                                    out.string() + "' 2>'" + err.string() + "'";
        const int raw = std::system(command.c_str());
        // WEXITSTATUS means something only after a normal exit; its codes run from 0 to 255, so -1
        // cannot be mistaken for one.
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
    }

    // A chord of 60, 64 and 67 held for one bar at 120 BPM.
    std::string chordFile() {
        const std::string path = (dir / "chord.mid").string();
        std::vector<TimedMidi> events;
        for (std::uint8_t note : {60, 64, 67}) {
            events.push_back({0.0, {0x90, note, 100}});
            // Just short of the 2 s bar, so the song stays one bar long; 1.95 s is sample 93600 at
            // 48 kHz, the note-off that ModeOffPassesTheChordThrough expects.
            events.push_back({1.95, {0x80, note, 64}});
        }
        MidiSong song;
        song.tracks.push_back({"chord", events});
        song.timeSignatures = {{0, 4, 4}};
        writeMidiFile(path, song);
        return path;
    }

    struct Note {
        std::int64_t sample;
        int note;
        bool on;
        bool operator==(const Note&) const = default;
        // GoogleTest finds this by its name and prints a failing note as, say, on 60@6000 in place
        // of raw bytes.
        friend void PrintTo(const Note& n, std::ostream* os) { *os << (n.on ? "on " : "off ") << n.note << "@" << n.sample; }
    };

    // The arpeggio track of a rendered file, at 48 kHz: the file's tracks are
    // the tempo track and the arpeggio.
    std::vector<Note> arpeggio(const std::string& file) {
        const std::vector<MidiTrack> tracks = readMidiFile((dir / file).string()).tracks;
        // An ASSERT cannot be used in a function that returns a value, so the size is tested again
        // below before tracks[1] is touched.
        EXPECT_EQ(tracks.size(), 2u);
        std::vector<Note> notes;
        if (tracks.size() == 2) {
            EXPECT_EQ(tracks[1].name, "arpeggio");
            for (const TimedMidi& e : tracks[1].events) {
                // The mask drops the channel. A note-on with velocity 0 is a note-off in MIDI, and
                // here whatever is not a sounding note-on counts as off.
                const bool on = (e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] > 0;
                notes.push_back({std::llround(e.seconds * 48000), e.bytes[1], on});
            }
        }
        return notes;
    }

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

struct ModeCase {
    const char* mode;
    std::vector<int> notes; // the first eight steps
};

class QvhostModeTest : public QvhostTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(QvhostModeTest, RendersTheArpeggioOnTheSixteenths) {
    const std::string input = chordFile();
    const Result run = qvhost("render '" ARPEGGIATOR_MODULE_PATH "' --in '" + input + "' --out out.mid --mode " +
                           GetParam().mode + " --octaves 2");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "3 notes in, 16 notes out, 1 bars (2.00 s)\n");
    const std::vector<Note> notes = arpeggio("out.mid");
    ASSERT_EQ(notes.size(), 32u);
    // At 120 BPM a bar is 2 s, or 96000 samples, so each of its 16 steps lasts 6000 and the
    // default gate closes after 3000.
    for (std::size_t k = 0; k < 16; ++k) {
        EXPECT_EQ(notes[2 * k].sample, 6000 * static_cast<std::int64_t>(k));
        EXPECT_TRUE(notes[2 * k].on);
        // Each off directly follows its on, so event 2k is the rise and 2k + 1 the fall of step k;
        // the pitch must be the same in both.
        EXPECT_EQ(notes[2 * k + 1], (Note{6000 * static_cast<std::int64_t>(k) + 3000, notes[2 * k].note, false}));
    }
    const std::vector<int> played = noteOns(notes);
    EXPECT_EQ(std::vector<int>(played.begin(), played.begin() + 8), GetParam().notes);
}

// Two octaves of the chord make six pitches, so eight steps show what happens at the end: up
// starts again at 60, while up/down turns at 79 without repeating it. Both spellings of up/down
// must give the same notes. Cases are named by index since a slash is not allowed in a generated
// test name.
INSTANTIATE_TEST_SUITE_P(Modes, QvhostModeTest,
                         ::testing::Values(ModeCase{"up", {60, 64, 67, 72, 76, 79, 60, 64}},
                                           ModeCase{"down", {79, 76, 72, 67, 64, 60, 79, 76}},
                                           ModeCase{"up/down", {60, 64, 67, 72, 76, 79, 76, 72}},
                                           ModeCase{"Up/Down", {60, 64, 67, 72, 76, 79, 76, 72}}),
                         [](const auto& info) { return std::to_string(info.index); });

TEST_F(QvhostTest, RandomModeDrawsFromTheProcessGenerator) {
    const std::string input = chordFile();
    ASSERT_EQ(qvhost("render '" ARPEGGIATOR_MODULE_PATH "' --in '" + input + "' --out out.mid --mode random").status, 0);
    // The module never seeds: a fresh process starts from seed 1.
    const std::vector<int> expected = randomSteps({60, 64, 67}, 1, 1, 16);
    EXPECT_EQ(noteOns(arpeggio("out.mid")), expected);
}

TEST_F(QvhostTest, ModeOffPassesTheChordThrough) {
    const std::string input = chordFile();
    ASSERT_EQ(qvhost("render '" ARPEGGIATOR_MODULE_PATH "' --in '" + input + "' --out out.mid --mode off").status, 0);
    EXPECT_EQ(arpeggio("out.mid"), (std::vector<Note>{{0, 60, true}, {0, 64, true}, {0, 67, true},
                                                     {93600, 60, false}, {93600, 64, false}, {93600, 67, false}}));
}

TEST_F(QvhostTest, GateMovesTheNoteOffs) {
    const std::string input = chordFile();
    ASSERT_EQ(qvhost("render '" ARPEGGIATOR_MODULE_PATH "' --in '" + input + "' --out out.mid --gate 0.25").status, 0);
    const std::vector<Note> notes = arpeggio("out.mid");
    ASSERT_EQ(notes.size(), 32u);
    for (std::size_t k = 0; k < 16; ++k) {
        // The gate is a quarter of a 6000-sample step. 1500 is 37.5 ticks, and the expression
        // below rounds halves up, giving 38 ticks or sample 1520 for the first step.
        const std::int64_t fall = 6000 * static_cast<std::int64_t>(k) + 1500;
        EXPECT_EQ(notes[2 * k + 1].sample, (fall + 20) / 40 * 40); // the file's 40-sample ticks
    }
}

TEST_F(QvhostTest, SwingDelaysEverySecondStep) {
    const std::string input = chordFile();
    ASSERT_EQ(qvhost("render '" ARPEGGIATOR_MODULE_PATH "' --in '" + input + "' --out out.mid --swing 0.5").status, 0);
    const std::vector<Note> notes = arpeggio("out.mid");
    ASSERT_EQ(notes.size(), 32u);
    for (std::int64_t k = 0; k < 16; ++k) {
        // Swing 0.5 moves the odd steps by half a step: step 1 rises at 9000 and not at 6000.
        const std::int64_t rise = 6000 * k + (k % 2 == 1 ? 3000 : 0);
        // A late step has no room for its full gate: step 1 would fall at 12000, where step 2
        // rises, so it is cut to 11999. In the file that rounds back to tick 300, sample 12000.
        // Even steps keep their 3000 samples.
        const std::int64_t fall = std::min(rise + 3000, 6000 * (k + 1) - 1); // before the next rise
        EXPECT_EQ(notes[2 * k].sample, rise) << k;
        EXPECT_EQ(notes[2 * k + 1].sample, (fall + 20) / 40 * 40) << k; // the file's 40-sample ticks
    }
}

TEST_F(QvhostTest, BuiltInPhraseAndPianoRoll) {
    const Result run = qvhost("render '" ARPEGGIATOR_MODULE_PATH "' --svg roll.svg --mode up/down --octaves 2");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "18 notes in, 78 notes out, 5 bars (10.00 s)\n");
    EXPECT_TRUE(fs::exists(dir / "arpeggio.mid")); // the default name
    const std::string svg = slurp(dir / "roll.svg");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the error checks below use it too.
    EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

// The module goes into the command unquoted, so a path that needs quotes must bring them, as
// MODULE does. The error is only the beginning of the expected message, without the leading
// program name.
struct BadCase {
    const char* name;
    std::string module;
    std::string options;
    std::string error;
};

class QvhostBadInputTest : public QvhostTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(QvhostBadInputTest, OneErrorLineAndNoOutputFile) {
    // The temporary stream closes at the end of the statement, so the text is written out before
    // qvhost starts. The cases use the file both as a module and as MIDI input.
    std::ofstream(dir / "garbage.mid") << "MThd but not really a MIDI file";
    // The case's options come last, so in OutIsIn and SvgIsOut the second --out or --svg has to
    // replace the first for the expected clash to arise.
    const Result run = qvhost("render " + GetParam().module + " --out out.mid --svg out.svg " + GetParam().options);
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.err.rfind("qvhost: " + GetParam().error, 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // The shell's redirections create the two text files, so they are there even when qvhost
    // writes nothing.
    EXPECT_EQ(filesIn(dir), (std::set<std::string>{"garbage.mid", "stderr.txt", "stdout.txt"})); // nothing written
}

#define MODULE "'" ARPEGGIATOR_MODULE_PATH "'"
INSTANTIATE_TEST_SUITE_P(
    Inputs, QvhostBadInputTest,
    ::testing::Values(BadCase{"MissingModule", "no-such.qvp", "", "no-such.qvp: no such file"},
                      BadCase{"NoEntryPoint", NO_ENTRY_MODULE_PATH, "", NO_ENTRY_MODULE_PATH ": not a module file (no MP_GetFactory)"},
                      BadCase{"NoDocument", NO_DOCUMENT_MODULE_PATH, "", NO_DOCUMENT_MODULE_PATH ": carries no description document"},
                      BadCase{"MalformedDocument", MALFORMED_MODULE_PATH, "", MALFORMED_MODULE_PATH ": malformed description document"},
                      BadCase{"PinNotInDocument", MISSING_PINS_MODULE_PATH, "", "plugin \"QV Arpeggiator\" has no pin \"Mode\""},
                      BadCase{"TextAsModule", "garbage.mid", "", "garbage.mid: not a module file"},
                      BadCase{"UnknownOption", MODULE, "--tempo 90", "unknown option \"--tempo\""},
                      BadCase{"BadMode", MODULE, "--mode sideways", "--mode is one of off, up, down"},
                      BadCase{"BadOctaves", MODULE, "--octaves 6", "--octaves is one of 1, 2, 3, 4, 5"},
                      BadCase{"BadTempo", MODULE, "--bpm fast", "--bpm takes a number"},
                      BadCase{"ZeroTempo", MODULE, "--bpm 0", "--bpm is from 3.6 to 999"},
                      BadCase{"TempoAFileCannotHold", MODULE, "--bpm 3.5", "--bpm is from 3.6 to 999"},
                      BadCase{"BadRate", MODULE, "--rate 1/12", "--rate is 1/1, 1/2, 1/4, 1/8, 1/16, 1/32 or 1/64, with T"},
                      BadCase{"RateBeyond64th", MODULE, "--rate=1/128", "--rate is 1/1"},
                      BadCase{"RateWithTwoMarks", MODULE, "--rate 1/8T.", "--rate is 1/1"},
                      BadCase{"BadGate", MODULE, "--gate 0", "--gate is above 0"},
                      BadCase{"BadSwing", MODULE, "--swing 0.9", "--swing is from 0 to 0.75"},
                      BadCase{"BadBlock", MODULE, "--block 0", "--block is from 1"},
                      BadCase{"MissingValue", MODULE, "--bpm", "--bpm needs a value"},
                      BadCase{"UnknownOptionWithValue", MODULE, "--tempo=90", "unknown option \"--tempo\""},
                      BadCase{"UnknownOptionLast", MODULE, "--loud", "unknown option \"--loud\""},
                      BadCase{"FlagWithValue", MODULE, "--with-input=yes", "--with-input takes no value"},
                      BadCase{"BadChannel", MODULE, "--channel 17", "--channel is a channel from 1 to 16"},
                      BadCase{"BadOutChannel", MODULE, "--out-channel=0", "--out-channel is a channel from 1 to 16"},
                      BadCase{"BadSeed", MODULE, "--seed -1", "--seed is from 0 to 4294967295"},
                      BadCase{"WavRate", MODULE, "--wav a.wav --sample-rate 4000", "--wav renders at a --sample-rate from 8000"},
                      BadCase{"OutIsIn", MODULE, "--in garbage.mid --out ./garbage.mid", "--in and --out name the same file"},
                      BadCase{"SvgIsOut", MODULE, "--svg=out.mid", "--out and --svg name the same file"},
                      BadCase{"WavIsSvg", MODULE, "--wav nowhere/../out.svg", "--svg and --wav name the same file"},
                      BadCase{"MissingSoundfont", MODULE, "--wav out.wav --sf2 none.sf2", "out.wav: none.sf2: no such soundfont"},
                      BadCase{"MissingMidiFile", MODULE, "--in none.mid", "none.mid: no such file"},
                      BadCase{"MalformedMidiFile", MODULE, "--in garbage.mid", "garbage.mid: not a readable"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QvhostTest, UsageWithoutCommand) {
    const Result run = qvhost("");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("usage: qvhost", 0), 0u);
}

} // namespace
