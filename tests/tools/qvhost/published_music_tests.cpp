// Published pieces with tempo maps and changing time signatures, rendered
// as a user renders them and played through a real synthesizer.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>

#include "midi/midi1.h"
#include "tests/support/test_directory.h"
#include "song/midi_file_reader.h"
#include "song/midi_file_writer.h"
#include "tools/qvhost/render/piano_roll.h"

namespace {

namespace fs = std::filesystem;
namespace midi1 = gmpi::midi1;

// Renders published MIDI pieces with the qvhost program in a shell and checks the files it leaves
// behind. Each parameter gives a piece and the fewest tempo changes and time signatures it must
// hold, so that a tamer file cannot pass unnoticed. The fixture makes an empty directory, render()
// runs the program inside it, and the tests then read the MIDI, SVG, WAV and summary back from
// there. One test follows the arpeggio against the piece's tempo map, another checks the sound and
// the copied input. A separate test, without the fixture, watches the progress line on a terminal
// and off it.
struct Piece {
    const char* name;
    const char* path;         // under the unpacked music packages
    std::size_t tempoChanges; // at least
    std::size_t signatures;   // at least
};

class PublishedMusicTest : public ::testing::TestWithParam<Piece> {
protected:
    // A fatal failure here keeps the test body from running, so a missing music package is
    // reported once, with the way to fetch it, and not as a failed render.
    void SetUp() override {
        dir = freshTestDirectory("qvhost-music");
        input = std::string(QV_MUSIC_DIR) + "/" + GetParam().path;
        ASSERT_TRUE(fs::exists(input)) << input << " is missing: ./dev test fetches the music packages";
    }
    void TearDown() override { fs::remove_all(dir); }

    // Changes into the test directory first, so bare file names in the options land there. Both
    // output streams go to files that the next call overwrites. Returns the exit status, or -1
    // when the shell did not exit normally.
    int render(const std::string& options) {
        const std::string command = "cd '" + dir.string() +
                                    "' && '" QVHOST_PATH "' render '" ARPEGGIATOR_MODULE_PATH "' --in '" + input +
                                    "' " + options + " >summary.txt 2>errors.txt";
        const int raw = std::system(command.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    // Reads a file of the test directory whole. One that cannot be opened gives an empty string,
    // which suits its use in failure messages.
    std::string text(const std::string& name) {
        std::ifstream file(dir / name);
        std::stringstream content;
        content << file.rdbuf();
        return content.str();
    }

    fs::path dir;
    std::string input;
};

TEST_P(PublishedMusicTest, ArpeggioFollowsTheTempoMapAndKeepsTheGrid) {
    ASSERT_EQ(render("--out arp.mid --svg arp.svg --mode up/down --octaves 2"), 0) << text("errors.txt");
    const MidiSong original = readMidiFile(input);
    // The minimum counts are checked on the piece itself: with a single tempo the comparisons
    // below would prove little.
    ASSERT_GE(original.tempo.changes().size(), GetParam().tempoChanges);
    ASSERT_GE(original.timeSignatures.size(), GetParam().signatures);

    const MidiSong rendered = readMidiFile((dir / "arp.mid").string());
    EXPECT_EQ(rendered.ticksPerQuarter, writtenTicksPerQuarter(original.ticksPerQuarter));
    // A whole multiple lets each tick of the piece be written without rounding.
    EXPECT_EQ(rendered.ticksPerQuarter % original.ticksPerQuarter, 0);
    // Fatal, because the loop below indexes both lists by the same number.
    ASSERT_EQ(rendered.tempo.changes().size(), original.tempo.changes().size());
    for (std::size_t i = 0; i < original.tempo.changes().size(); ++i) {
        EXPECT_NEAR(rendered.tempo.changes()[i].beat, original.tempo.changes()[i].beat, 1e-9);
        // The tolerance is relative, a thousandth of the tempo: 0.12 BPM at 120. MIDI stores whole
        // microseconds a quarter, so a tempo need not come back exactly.
        EXPECT_NEAR(rendered.tempo.changes()[i].bpm, original.tempo.changes()[i].bpm,
                    1e-3 * original.tempo.changes()[i].bpm);
    }
    EXPECT_EQ(rendered.timeSignatures, original.timeSignatures);

    // A key pressed while the Clock is high sounds at once; every other note starts on a sixteenth.
    std::vector<double> keys;
    for (const TimedMidi& event : original.merged()) {
        if (midi1::isNoteOn(event.bytes)) {
            keys.push_back(event.seconds);
        }
    }
    const auto atAKey = [&](double seconds) {
        return std::any_of(keys.begin(), keys.end(), [&](double key) { return std::abs(key - seconds) < 1e-3; });
    };

    // The tempo track and the arpeggio, on the first channel the piece leaves free, which it says.
    std::set<int> used;
    for (const TimedMidi& event : original.merged()) {
        if (midi1::isChannelMessage(event.bytes)) {
            used.insert(midi1::channelOf(event.bytes));
        }
    }
    // Counts from 0, as the status byte does, and passes over 9, the General MIDI drum channel,
    // even when the piece leaves it free. With 0, 1 and 9 used the result is 2.
    int free = 0;
    while (used.contains(free) || free == 9) {
        ++free;
    }
    ASSERT_EQ(rendered.tracks.size(), 2u);
    ASSERT_EQ(rendered.tracks[1].name, "arpeggio");
    int notes = 0;
    int onTheGrid = 0;
    for (const TimedMidi& event : rendered.tracks[1].events) {
        if (midi1::isChannelMessage(event.bytes)) {
            EXPECT_EQ(midi1::channelOf(event.bytes), free);
        }
        if (midi1::isNoteOn(event.bytes)) {
            ++notes;
            // On the file's own grid exactly, and where the piece has its sixteenths.
            const double steps = rendered.tempo.beatAt(event.seconds) / 0.25;
            const bool stepped = std::abs(steps - std::round(steps)) < 1e-6;
            // The same second is turned into beats by both maps. Small tempo differences add up
            // along a piece, and this bounds their sum to a thousandth of a beat.
            EXPECT_NEAR(original.tempo.beatAt(event.seconds), rendered.tempo.beatAt(event.seconds), 1e-3);
            onTheGrid += stepped ? 1 : 0;
            EXPECT_TRUE(stepped || atAKey(event.seconds)) << "note-on at " << event.seconds << " s, step " << steps;
        }
    }
    EXPECT_GT(notes, 100);
    // Off-grid starts are allowed above only at a key press, and here they must stay a small
    // share: of 200 notes, more than 180 have to be on the grid.
    EXPECT_GT(onTheGrid, notes * 9 / 10);
    const std::string summary = text("summary.txt");
    // The summary counts channels from 1, the bytes from 0.
    EXPECT_NE(summary.find(std::to_string(notes) + " notes out on channel " + std::to_string(free + 1) + ","),
              std::string::npos)
        << summary;

    const std::string svg = text("arp.svg");
    const std::size_t at = svg.find("width=\"");
    ASSERT_NE(at, std::string::npos);
    // Skips the seven characters of the search text; stod then stops at the closing quote.
    EXPECT_LE(std::stod(svg.substr(at + 7)), pianoRollMaxWidth);
    EXPECT_NE(svg.find(">mode up/down, 2 octaves, rate 1/16</text>"), std::string::npos);
}

// Swung dotted eighths on the bar grid: no note is a blip before a bar line
// (a swung last step that would be cut to one keeps its place instead). The
// shortest is a bar's last step of a quarter beat, half gated or cut there.
TEST_P(PublishedMusicTest, SwungDottedStepsLeaveNoBlipAtTheBarLines) {
    ASSERT_EQ(render("--out arp.mid --rate 1/8. --swing 0.3"), 0) << text("errors.txt");
    const MidiSong rendered = readMidiFile((dir / "arp.mid").string());
    ASSERT_EQ(rendered.tracks.size(), 2u);
    std::map<int, double> started; // by pitch, the beat of its note-on
    int notes = 0;
    for (const TimedMidi& event : rendered.tracks[1].events) {
        const double beat = rendered.tempo.beatAt(event.seconds);
        if (midi1::isNoteOn(event.bytes)) {
            started[midi1::noteOf(event.bytes)] = beat;
            ++notes;
        } else if (midi1::isNoteOff(event.bytes) && started.contains(midi1::noteOf(event.bytes))) {
            EXPECT_GE(beat - started[midi1::noteOf(event.bytes)], 0.25 - 1e-6) << "a blip at beat " << beat;
        }
    }
    EXPECT_GT(notes, 20);
}

TEST_P(PublishedMusicTest, WavPlaysTheArpeggioThroughTheSoundfont) {
    ASSERT_EQ(render("--out arp.mid --wav arp.wav --with-input --sample-rate 44100"), 0) << text("errors.txt");
    // libsndfile wants the format field zero when it opens a file for reading, hence the empty
    // braces.
    SF_INFO info{};
    SNDFILE* wav = sf_open((dir / "arp.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(wav, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
    // Frames hold one sample for each channel, interleaved, so the buffer needs frames times
    // channels.
    std::vector<short> samples(static_cast<std::size_t>(info.frames * info.channels));
    EXPECT_EQ(sf_readf_short(wav, samples.data(), info.frames), info.frames);
    sf_close(wav);
    // As long as the render and the release after it, and not silent.
    const MidiSong rendered = readMidiFile((dir / "arp.mid").string());
    // The latest event of any track, the copied input included, since the sound lasts as long as
    // the longer of them.
    double last = 0;
    for (const MidiTrack& track : rendered.tracks) {
        for (const TimedMidi& event : track.events) {
            last = std::max(last, event.seconds);
        }
    }
    // Two seconds after the last note, to the period; the peak at -1 dBFS.
    EXPECT_NEAR(static_cast<double>(info.frames) / info.samplerate, last + 2.0, 64.0 / 44100);
    short peak = 0;
    for (short sample : samples) {
        peak = std::max<short>(peak, static_cast<short>(std::abs(sample)));
    }
    // -1 dBFS is 10^(-1/20) = 0.89125 of full scale, about 29204 here. The two steps either way
    // leave room for rounding.
    EXPECT_NEAR(peak, 0.89125 * 32767, 2);
    // The input as the piece has it, every event on its own channel, on no channel of the arpeggio's.
    ASSERT_EQ(rendered.tracks.size(), 3u);
    EXPECT_EQ(rendered.tracks[2].name, "input");
    const std::vector<TimedMidi> piece = readMidiFile(input).merged();
    // Fatal, because the loop below walks both lists together.
    ASSERT_EQ(rendered.tracks[2].events.size(), piece.size());
    std::set<int> arpeggioChannels;
    for (const TimedMidi& event : rendered.tracks[1].events) {
        if (midi1::isChannelMessage(event.bytes)) {
            arpeggioChannels.insert(midi1::channelOf(event.bytes));
        }
    }
    for (std::size_t i = 0; i < piece.size(); ++i) {
        // Comparing whole messages covers the channel too, as it sits in the status byte.
        EXPECT_EQ(rendered.tracks[2].events[i].bytes, piece[i].bytes) << i;
        if (midi1::isChannelMessage(piece[i].bytes)) {
            EXPECT_FALSE(arpeggioChannels.contains(midi1::channelOf(piece[i].bytes))) << i;
        }
    }
}

// A render that takes seconds shows how far it is, on a terminal only (here
// the pseudo-terminal of util-linux's script), and erases the line after.
TEST(ProgressTest, LongRenderShowsItsProgressOnATerminalOnly) {
    const fs::path dir = freshTestDirectory("qvhost-progress");
    const std::string piece = std::string(QV_MUSIC_DIR) + "/games/openttd/baseset/openmsx/be_sharp_bw_redfarn.mid";
    const std::string render = "'" QVHOST_PATH "' render '" ARPEGGIATOR_MODULE_PATH "' --in '" + piece + "' --out '" +
                               (dir / "a.mid").string() + "' --wav '" + (dir / "a.wav").string() + "'";
    // With -e, script returns the status of the command it ran; without it the check below would
    // say nothing of the render. The command goes in double quotes because its paths are in single
    // ones.
    const std::string onTerminal = "script -qec \"" + render + "\" '" + (dir / "typescript").string() + "' >/dev/null";
    ASSERT_EQ(std::system(onTerminal.c_str()), 0);
    std::ifstream typescript(dir / "typescript");
    const std::string seen((std::istreambuf_iterator<char>(typescript)), std::istreambuf_iterator<char>());
    EXPECT_NE(seen.find("\rqvhost: playing the WAV "), std::string::npos) << seen;
    EXPECT_NE(seen.find("%\r\033[K"), std::string::npos) << seen; // erased before the summary
    EXPECT_NE(seen.find("notes in, "), std::string::npos) << seen;

    const std::string offTerminal = render + " >/dev/null 2>'" + (dir / "errors.txt").string() + "'";
    ASSERT_EQ(std::system(offTerminal.c_str()), 0);
    std::ifstream errors(dir / "errors.txt");
    // Standard error has to stay empty here, so neither progress nor its erasing sequence may leak
    // into a redirected log.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>()), "");
    fs::remove_all(dir);
}

// The name of each piece becomes part of its test's name, so it may hold only letters, digits and
// underscores. PlectrumDemo is the one that must change its time signature; the others are chosen
// for their tempo changes.
INSTANTIATE_TEST_SUITE_P(
    Pieces, PublishedMusicTest,
    ::testing::Values(Piece{"MidnightSnowRun", "games/openttd/baseset/openmsx/midnight_snow_run.mid", 60, 1},
                      Piece{"BeSharp", "games/openttd/baseset/openmsx/be_sharp_bw_redfarn.mid", 15, 1},
                      Piece{"TempoStudy", "doc/mma/examples/rndset/tempo.mid", 30, 1},
                      Piece{"PlectrumDemo", "doc/mma/examples/plectrum/pldemo.mid", 1, 2}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
