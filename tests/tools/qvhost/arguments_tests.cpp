// qvhost's command line, in process: what each line asks for, or its one
// error line and the exit status.
#include "tools/qvhost/arguments.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/qvhost/run_qvhost.h"

namespace {

// What a FILE* received.
std::string contents(std::FILE* file) {
    // Reads from the start to the end of the file and leaves it open, so the caller still has to
    // close it.
    std::string text;
    // Writing left the position at the end, so a read without this would find nothing. Going back
    // also makes the switch from writing to reading that a C stream needs between the two.
    std::rewind(file);
    // The character stays an int until it has been compared with EOF, as a char could not tell the
    // byte 0xFF from the end of the file.
    for (int c; (c = std::fgetc(file)) != EOF;) {
        text += static_cast<char>(c);
    }
    return text;
}

// What one run of the command line leaves for a shell to see: its exit status and the full text of
// both streams, kept apart so that a test can tell which stream a message went to.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Runs the whole command in this process, with two temporary files in place of the standard
// streams. Each call opens a new pair, so the text of one case cannot show up in the next. The
// arguments start at the command, without a program name.
Outcome run(const std::vector<std::string>& args) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int status = runQvhost(args, out, err);
    // Both files are read here, before they are closed: a file from tmpfile is deleted when it is
    // closed.
    Outcome result{status, contents(out), contents(err)};
    std::fclose(out);
    std::fclose(err);
    return result;
}

using Edit = std::function<void(Invocation&)>;

// One command line and what should come of it. A case fills in either expected or error: with a
// nullptr for expected the test takes the line as refused and looks at error and status, otherwise
// it compares settings, and error stays empty.
struct ParseCase {
    const char* name;
    std::vector<std::string> args;
    Edit expected;     // what differs from the defaults, for a line that parses
    std::string error; // the one line, for a line that does not
    int status;
};

// Builds the full result a line should give by applying the case's edit to a default Invocation. A
// case therefore names just the settings its options change, and an option that also disturbs
// another setting shows up as a difference. The case must have an edit, since calling an empty
// std::function throws.
Invocation expectedOf(const ParseCase& c) {
    Invocation invocation;
    c.expected(invocation);
    return invocation;
}

// Turns an edit of the render settings into one of the whole Invocation and adds the command and
// module name that the render cases share. A case that uses it must therefore name m.qvp on its
// line. The edit is captured by copy, because the returned function is called long after the
// parameter is gone.
Edit render(std::function<void(RenderSettings&)> edit) {
    return [edit](Invocation& i) {
        i.command = Invocation::Command::Render;
        i.render.module = "m.qvp";
        edit(i.render);
    };
}

// The same for play. It leaves the render settings at their defaults, and as the test compares
// both groups, a play option that landed among the render settings would fail its case.
Edit play(std::function<void(PlaySettings&)> edit) {
    return [edit](Invocation& i) {
        i.command = Invocation::Command::Play;
        i.play.module = "m.qvp";
        edit(i.play);
    };
}

class ArgumentsTest : public ::testing::TestWithParam<ParseCase> {};

// A line that should parse goes to parseArguments alone, so no module is opened and nothing is
// rendered or played. A line that should be refused goes through runQvhost, where the prefix, the
// exit status and the stream of the message can be seen.
TEST_P(ArgumentsTest, LineGivesItsSettingsOrOneErrorLine) {
    const ParseCase& c = GetParam();
    // An empty std::function, which is what nullptr in the table gives, counts as false and
    // selects the refusal branch.
    if (c.expected) {
        const Invocation got = parseArguments(c.args);
        const Invocation want = expectedOf(c);
        // The command, the module and both groups of settings are compared whatever the command
        // is, so that a value stored in the wrong place is noticed. For info the name is in
        // module, while render and play keep it in their own settings.
        EXPECT_EQ(got.command, want.command);
        EXPECT_EQ(got.module, want.module);
        EXPECT_EQ(got.render, want.render);
        EXPECT_EQ(got.play, want.play);
        // Checks the table and not the parser: a case with an edit has to state status 0.
        EXPECT_EQ(c.status, 0);
    } else {
        const Outcome result = run(c.args);
        EXPECT_EQ(result.status, c.status);
        // The whole text is compared, not searched, so a second line, a usage text or a missing
        // line break would fail.
        EXPECT_EQ(result.err, "qvhost: " + c.error + "\n");
        EXPECT_EQ(result.out, "");
    }
}

using S = RenderSettings;
using P = PlaySettings;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lines, ArgumentsTest, ::testing::Values(
    ParseCase{"Info", {"info", "m.qvp"}, [](Invocation& i) { i.command = Invocation::Command::Info; i.module = "m.qvp"; }, "", 0},
    ParseCase{"Ports", {"ports"}, [](Invocation& i) { i.command = Invocation::Command::Ports; }, "", 0},
    ParseCase{"PortsTakeNoModule", {"ports", "m.qvp"}, nullptr, "The following argument was not expected: m.qvp", 2},
    ParseCase{"RenderDefaults", {"render", "m.qvp"}, render([](S&) {}), "", 0},
    ParseCase{"EveryRenderOption",
              {"render", "m.qvp", "--in", "a.mid", "--out", "b.mid", "--svg", "c.svg", "--wav", "d.wav", "--sf2", "e.sf2",
               "--bpm", "90.5", "--rate", "1/8T", "--gate", "0.25", "--swing", "0.5", "--mode", "Down", "--octaves", "3",
               "--channel", "2", "--channel=10", "--out-channel", "3", "--program", "128", "--latch", "--start", "at-once", "--grid", "song", "--with-input", "--input-channel", "4", "--seed", "4294967295",
               "--sample-rate", "44100", "--block", "1", "--gain", "-6.5", "--tail", "2.5"},
              render([](S& s) {
                  // The dash in --gain -6.5, further down this line of arguments, must be read as
                  // a minus sign and not as the start of an option.
                  s.in = "a.mid"; s.out = "b.mid"; s.svg = "c.svg"; s.wav = "d.wav"; s.soundfont = "e.sf2"; s.bpm = 90.5;
                  // One rate option fills two settings, the text as typed and its length in
                  // quarter-note beats. An eighth is 0.5 beat and a triplet takes two thirds of
                  // that: 0.5 * 2 / 3 = 1/3.
                  s.rate = "1/8T"; s.stepBeats = 1.0 / 3; s.gate = 0.25; s.swing = 0.5; s.mode = "Down"; s.octaves = "3";
                  // A repeated --channel adds to a list in the order given, and the forms with a
                  // space and with an equals sign can be mixed: 2, then 10. The octaves stay text,
                  // as typed. The seed is 2^32 - 1, the largest that 32 bits hold; SeedPast32Bits
                  // tries the next number.
                  s.channels = {2, 10}; s.outChannel = 3; s.program = 128; s.latch = true; s.start = "at-once"; s.grid = "song"; s.withInput = true; s.inputChannel = 4; s.seed = 4294967295u;
                  s.sampleRate = 44100; s.block = 1; s.gainDb = -6.5; s.tail = 2.5;
              }), "", 0},
    ParseCase{"Lane", {"render", "m.qvp", "--lane", "x.-A234?"}, render([](S& s) { s.lane = "x.-A234?"; }), "", 0},
    ParseCase{"ValuesAfterEquals", {"render", "m.qvp", "--rate=1/4.", "--out=x.mid"},
              render([](S& s) { s.rate = "1/4."; s.stepBeats = 1.5; s.out = "x.mid"; }), "", 0},
    ParseCase{"OptionsBeforeTheModule", {"render", "--rate", "1/64", "m.qvp"},
              render([](S& s) { s.rate = "1/64"; s.stepBeats = 1.0 / 16; }), "", 0},
    ParseCase{"PlayDefaults", {"play", "m.qvp"}, play([](P&) {}), "", 0},
    ParseCase{"SeveralPorts", {"play", "m.qvp", "--connect-in", "a:out", "--connect-in=b:out", "--connect-out", "c:in", "--connect-out", "d:in"},
              play([](P& s) { s.connectIn = {"a:out", "b:out"}; s.connectOut = {"c:in", "d:in"}; }), "", 0},
    ParseCase{"OutputsOfAnyCase", {"render", "m.qvp", "--out", "A.MID", "--svg", "roll.SVG", "--wav", "take.Wav"},
              render([](S& s) { s.out = "A.MID"; s.svg = "roll.SVG"; s.wav = "take.Wav"; }), "", 0},
    ParseCase{"EveryPlayOption",
              {"play", "m.qvp", "--clock", "midi", "--bpm", "132", "--rate", "1/32T", "--gate", "1", "--swing", "0",
               "--mode", "random", "--octaves", "5", "--name", "arp", "--connect-in", "a:out", "--connect-out", "b:in",
               "--latch", "--channel", "3", "--channel", "4", "--out-channel", "16", "--set", "Mode=down", "--start", "at-once", "--grid", "song"},
              play([](P& s) {
                  // A thirty-second is 0.125 beat, and as a triplet 0.125 * 2 / 3, about 0.083.
                  // The gate of 1 and the swing of 0 are ends of their ranges and must be taken.
                  s.clock = "midi"; s.bpm = 132; s.rate = "1/32T"; s.stepBeats = 0.125 * 2 / 3; s.gate = 1; s.swing = 0; s.mode = "random";
                  s.octaves = "5"; s.name = "arp"; s.connectIn = {"a:out"}; s.connectOut = {"b:in"}; s.latch = true;
                  // A --set is kept as the one string that was typed, with its name and value not
                  // yet split.
                  s.channels = {3, 4}; s.outChannel = 16; s.sets = {"Mode=down"}; s.start = "at-once"; s.grid = "song";
              }), "", 0},

    // Every range at both its ends, taken; a step past each end, refused below.
    ParseCase{"RangesAtTheirLowEnds",
              {"render", "m.qvp", "--bpm", "3.6", "--swing", "0", "--channel", "1", "--out-channel", "1", "--program", "1",
               "--seed", "0", "--sample-rate", "1000", "--block", "1", "--gain", "-60", "--tail", "0"},
              render([](S& s) {
                  // A MIDI file stores a tempo as microseconds per quarter note in 24 bits, at
                  // most 16777215. 60000000 / 3.6 is about 16666667 and fits, while 3.5 would need
                  // about 17142857, which is why TempoAFileCannotHold is refused. The gate is
                  // missing from this case because its low end, 0, is outside its range; see
                  // BadGate.
                  s.bpm = 3.6; s.swing = 0; s.channels = {1}; s.outChannel = 1; s.program = 1; s.seed = 0u;
                  // A rate of 1000 is taken only because the line has no --wav. With --wav the
                  // range narrows to 8000 to 96000, which the WavRate cases cover.
                  s.sampleRate = 1000; s.block = 1; s.gainDb = -60; s.tail = 0;
              }), "", 0},
    ParseCase{"RangesAtTheirHighEnds",
              {"render", "m.qvp", "--bpm", "999", "--gate", "1", "--swing", "0.75", "--channel", "16", "--out-channel", "16",
               "--program", "128", "--sample-rate", "768000", "--block", "65536", "--gain", "40", "--rate", "1/1", "--tail", "600"},
              render([](S& s) {
                  // The gate and swing ranges include their tops, 1 and 0.75; GatePastItsTop and
                  // SwingPastItsTop go just beyond them.
                  s.bpm = 999; s.gate = 1; s.swing = 0.75; s.channels = {16}; s.outChannel = 16; s.program = 128;
                  // The rate is far above the 96000 that --wav allows and passes since no --wav is
                  // given. A whole note lasts four quarter-note beats, hence a step of 4.
                  s.sampleRate = 768000; s.block = 65536; s.gainDb = 40; s.rate = "1/1"; s.stepBeats = 4; s.tail = 600;
              }), "", 0},
    ParseCase{"WavRatesAtTheirEnds", {"render", "m.qvp", "--wav", "a.wav", "--sample-rate", "8000"},
              render([](S& s) { s.wav = "a.wav"; s.sampleRate = 8000; }), "", 0},
    ParseCase{"SteeringByTheLastController", {"play", "m.qvp", "--cc", "mode=119", "--cc", "octaves=0"},
              play([](P& s) { s.steering.named = {{"mode", 119}, {"octaves", 0}}; }), "", 0},
    ParseCase{"TempoPastItsTop", {"render", "m.qvp", "--bpm", "999.5"}, nullptr, "--bpm is from 3.6 to 999 (the tempo a MIDI file can hold)", 2},
    ParseCase{"SwingPastItsTop", {"render", "m.qvp", "--swing", "0.76"}, nullptr, "--swing is from 0 to 0.75", 2},
    ParseCase{"GatePastItsTop", {"render", "m.qvp", "--gate", "1.01"}, nullptr, "--gate is above 0 and at most 1", 2},
    ParseCase{"BlockPastItsTop", {"render", "m.qvp", "--block", "65537"}, nullptr, "--block is from 1 to 65536", 2},
    ParseCase{"SampleRatePastItsTop", {"render", "m.qvp", "--sample-rate", "768001"}, nullptr, "--sample-rate is from 1000 to 768000", 2},
    ParseCase{"TailPastItsTop", {"render", "m.qvp", "--tail", "600.5"}, nullptr, "--tail is from 0 to 600 seconds", 2},
    ParseCase{"TailPastItsBottom", {"render", "m.qvp", "--tail", "-0.1"}, nullptr, "--tail is from 0 to 600 seconds", 2},
    ParseCase{"GainPastItsBottom", {"render", "m.qvp", "--gain", "-60.5"}, nullptr, "--gain is from -60 to 40 dB", 2},
    ParseCase{"ProgramPastItsTop", {"render", "m.qvp", "--program", "129"}, nullptr, "--program is a program from 1 to 128", 2},
    ParseCase{"WavRatePastItsTop", {"render", "m.qvp", "--wav", "a.wav", "--sample-rate", "96001"}, nullptr,
              "--wav renders at a --sample-rate from 8000 to 96000", 2},
    ParseCase{"SteeringPastTheLastController", {"play", "m.qvp", "--cc", "mode=120"}, nullptr,
              "--cc is WHAT=N: a controller N from 0 to 119 for WHAT, an input pin's name (its range over the "
              "choices) or rate, reset, mode, octaves or latch; not \"mode=120\"", 2},

    ParseCase{"NoCommand", {}, nullptr, "a command is needed: info, render, play or ports (qvhost --help tells more)", 2},
    ParseCase{"UnknownCommand", {"mix", "m.qvp"}, nullptr, "unknown command \"mix\": qvhost takes info, render, play or ports", 2},
    ParseCase{"NoModule", {"render"}, nullptr, "MODULE is required", 2},
    ParseCase{"InfoTakesOneModule", {"info", "a.qvp", "b.qvp"}, nullptr, "The following argument was not expected: b.qvp", 2},
    ParseCase{"UnknownOption", {"render", "m.qvp", "--tempo", "90"}, nullptr, "unknown option \"--tempo\"", 2},
    ParseCase{"UnknownOptionWithValue", {"render", "m.qvp", "--tempo=90"}, nullptr, "unknown option \"--tempo\"", 2},
    ParseCase{"RenderOptionInPlay", {"play", "m.qvp", "--out", "x.mid"}, nullptr, "unknown option \"--out\"", 2},
    ParseCase{"MissingValue", {"render", "m.qvp", "--bpm"}, nullptr, "--bpm needs a value", 2},
    ParseCase{"FlagWithValue", {"render", "m.qvp", "--with-input=yes"}, nullptr, "with-input was given a disallowed flag override", 2},
    ParseCase{"RepeatedOption", {"render", "m.qvp", "--mode", "up", "--mode", "down"}, nullptr, "--mode is given more than once; it takes one value", 2},
    ParseCase{"BadTempo", {"render", "m.qvp", "--bpm", "fast"}, nullptr, "--bpm takes a number, not \"fast\"", 2},
    ParseCase{"ZeroTempo", {"render", "m.qvp", "--bpm", "0"}, nullptr, "--bpm is from 3.6 to 999 (the tempo a MIDI file can hold)", 2},
    ParseCase{"TempoAFileCannotHold", {"play", "m.qvp", "--bpm", "3.5"}, nullptr, "--bpm is from 3.6 to 999 (the tempo a MIDI file can hold)", 2},
    ParseCase{"BadRate", {"render", "m.qvp", "--rate", "1/12"}, nullptr,
              "--rate is 1/1, 1/2, 1/4, 1/8, 1/16, 1/32 or 1/64, with T for triplets (1/8T) or a dot for dotted notes (1/8.), not \"1/12\"", 2},
    ParseCase{"RateBeyond64th", {"render", "m.qvp", "--rate=1/128"}, nullptr,
              "--rate is 1/1, 1/2, 1/4, 1/8, 1/16, 1/32 or 1/64, with T for triplets (1/8T) or a dot for dotted notes (1/8.), not \"1/128\"", 2},
    ParseCase{"RateWithTwoMarks", {"play", "m.qvp", "--rate", "1/8T."}, nullptr,
              "--rate is 1/1, 1/2, 1/4, 1/8, 1/16, 1/32 or 1/64, with T for triplets (1/8T) or a dot for dotted notes (1/8.), not \"1/8T.\"", 2},
    ParseCase{"BadGate", {"render", "m.qvp", "--gate", "0"}, nullptr, "--gate is above 0 and at most 1", 2},
    ParseCase{"BadSwing", {"render", "m.qvp", "--swing", "0.9"}, nullptr, "--swing is from 0 to 0.75", 2},
    ParseCase{"BadBlock", {"render", "m.qvp", "--block", "0"}, nullptr, "--block is from 1 to 65536", 2},
    ParseCase{"FractionalBlock", {"render", "m.qvp", "--block", "1.5"}, nullptr, "--block takes a whole number, not \"1.5\"", 2},
    ParseCase{"BadChannel", {"render", "m.qvp", "--channel", "17"}, nullptr, "--channel is a channel from 1 to 16", 2},
    ParseCase{"BadOutChannel", {"render", "m.qvp", "--out-channel=0"}, nullptr, "--out-channel is a channel from 1 to 16", 2},
    ParseCase{"BadProgram", {"render", "m.qvp", "--program", "0"}, nullptr, "--program is a program from 1 to 128", 2},
    ParseCase{"BadSeed", {"render", "m.qvp", "--seed", "-1"}, nullptr, "--seed is from 0 to 4294967295", 2},
    ParseCase{"SeedPast32Bits", {"render", "m.qvp", "--seed", "4294967296"}, nullptr, "--seed is from 0 to 4294967295", 2},
    ParseCase{"BadGain", {"render", "m.qvp", "--gain", "99"}, nullptr, "--gain is from -60 to 40 dB", 2},
    ParseCase{"BadSampleRate", {"render", "m.qvp", "--sample-rate", "999"}, nullptr, "--sample-rate is from 1000 to 768000", 2},
    ParseCase{"WavRate", {"render", "m.qvp", "--wav", "a.wav", "--sample-rate", "4000"}, nullptr,
              "--wav renders at a --sample-rate from 8000 to 96000", 2},
    ParseCase{"OutIsIn", {"render", "m.qvp", "--in", "x.mid", "--out", "./x.mid"}, nullptr,
              "--in and --out name the same file (./x.mid): each output needs a file of its own", 2},
    ParseCase{"InIsOutByAnotherSpelling", {"render", "m.qvp", "--in", "nowhere/../x.mid", "--out", "x.mid"}, nullptr,
              "--in and --out name the same file (x.mid): each output needs a file of its own", 2},
    ParseCase{"SvgNamedPng", {"render", "m.qvp", "--svg", "out.png"}, nullptr, "--svg names a file ending .svg, not \"out.png\"", 2},
    ParseCase{"WavWithoutExtension", {"render", "m.qvp", "--wav", "take"}, nullptr, "--wav names a file ending .wav, not \"take\"", 2},
    ParseCase{"MidiNamedWav", {"render", "m.qvp", "--out", "arp.wav"}, nullptr, "--out names a file ending .mid or .midi, not \"arp.wav\"", 2},
    ParseCase{"ClockThroughWithMidiClock", {"play", "m.qvp", "--clock", "midi", "--clock-through"},
              play([](P& s) { s.clock = "midi"; s.clockThrough = true; }), "", 0},
    ParseCase{"ClockThroughWithoutMidiClock", {"play", "m.qvp", "--clock-through"}, nullptr,
              "--clock-through passes MIDI clock on: it goes with --clock midi", 2},
    ParseCase{"Steering", {"play", "m.qvp", "--cc", "mode=20", "--cc", "octaves=21", "--cc=rate=22", "--cc", "reset=0"},
              play([](P& s) {
                  // Pins steered by name go into one list in the order of the command line, and
                  // mode and octaves are treated like any other pin name there. Rate and reset
                  // have fields of their own.
                  s.steering.named = {{"mode", 20}, {"octaves", 21}};
                  // This one was typed as --cc=rate=22: the first equals sign ends the option, the
                  // second parts the name from the controller number.
                  s.steering.rate = 22;
                  // Controller 0 is the low end of the range and has to be taken as a controller
                  // like the others.
                  s.steering.reset = 0;
              }),
              "", 0},
    ParseCase{"SteeringAPinByItsName", {"play", "m.qvp", "--cc", "Step 2=5", "--cc", "Octave Order=6"},
              play([](P& s) { s.steering.named = {{"Step 2", 5}, {"Octave Order", 6}}; }), "", 0},
    ParseCase{"SteeringWithoutANumber", {"play", "m.qvp", "--cc", "tempo"}, nullptr,
              "--cc is WHAT=N: a controller N from 0 to 119 for WHAT, an input pin's name (its range over the "
              "choices) or rate, reset, mode, octaves or latch; not \"tempo\"", 2},
    ParseCase{"SteeringByAChannelModeMessage", {"play", "m.qvp", "--cc", "mode=123"}, nullptr,
              "--cc is WHAT=N: a controller N from 0 to 119 for WHAT, an input pin's name (its range over the "
              "choices) or rate, reset, mode, octaves or latch; not \"mode=123\"", 2},
    ParseCase{"SteeringTwice", {"play", "m.qvp", "--cc", "mode=20", "--cc", "mode=21"}, nullptr,
              "--cc mode is given more than once", 2},
    ParseCase{"OneControllerTwoJobs", {"play", "m.qvp", "--cc", "mode=20", "--cc", "rate=20"}, nullptr,
              "--cc gives controller 20 two jobs", 2},
    ParseCase{"BadClock", {"play", "m.qvp", "--clock", "wall"}, nullptr, "--clock is internal, transport or midi, not \"wall\"", 2},
    ParseCase{"EmptyName", {"play", "m.qvp", "--name", ""}, nullptr, "--name needs a client name", 2},
    ParseCase{"MissingName", {"play", "m.qvp", "--name"}, nullptr, "--name needs a value", 2}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(RateChoicesTest, EveryRateSlowestFirst) {
    // The choices are seven note values, from 1/1 to 1/64, each plain, dotted and as a triplet: 7
    // * 3 = 21.
    const std::vector<std::string> rates = rateChoices();
    // Fatal on a mismatch, because the lines below read the first and last entries, which an empty
    // list does not have.
    ASSERT_EQ(rates.size(), 21u);
    // The ends follow from the lengths: a dotted whole note is 4 * 1.5 = 6 beats, and a 1/64
    // triplet is 0.0625 * 2 / 3, about 0.042.
    EXPECT_EQ(rates.front(), "1/1.");
    EXPECT_EQ(rates.back(), "1/64T");
    for (std::size_t i = 1; i < rates.size(); ++i) {
        // The order is by length and not by note value, so the forms interleave: 1/2. lasts 3
        // beats and comes before 1/1T with about 2.67. The comparison is strict, so two entries of
        // equal length would fail too. Each entry must also be a rate that stepBeatsOf knows, as
        // its result is dereferenced.
        EXPECT_GT(*stepBeatsOf(rates[i - 1]), *stepBeatsOf(rates[i])) << rates[i];
    }
}

// A line that asks for text and some pieces of that text. Each piece is looked for anywhere in the
// output, in no set order, so the wording around it can change without touching the case.
struct PrintCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> shown; // lines the text holds
};

class PrintedTest : public ::testing::TestWithParam<PrintCase> {};

// Help and version text is what the user asked for, not an error, so it belongs on standard output
// with status 0 and nothing on standard error.
TEST_P(PrintedTest, GoesToStandardOutputWithStatusZero) {
    const Outcome result = run(GetParam().args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // A missing piece does not stop the loop, so one run reports all that are missing, each with
    // the full output beside it.
    for (const std::string& line : GetParam().shown) {
        EXPECT_NE(result.out.find(line), std::string::npos) << line << "\nin:\n" << result.out;
    }
}

// RenderHelp and PlayHelp also show that --help works without the module that these commands
// otherwise require; NoModule has the same line without it. QV_VERSION is a string literal that
// the compiler joins to its neighbours, and the line break after it makes sure that nothing
// follows the version on its line.
INSTANTIATE_TEST_SUITE_P(
    Texts, PrintedTest,
    ::testing::Values(PrintCase{"Help", {"--help"}, {"Usage: qvhost", "info", "render", "play", "--version"}},
                      PrintCase{"ShortHelp", {"-h"}, {"Usage: qvhost"}},
                      PrintCase{"HelpCommand", {"help"}, {"Usage: qvhost"}},
                      PrintCase{"RenderHelp",
                                {"render", "--help"},
                                {"Usage: qvhost render", "MODULE", "--in", "--wav", "--seed", "--with-input", "1/8T"}},
                      PrintCase{"PlayHelp", {"play", "--help"}, {"Usage: qvhost play", "--clock", "--connect-out"}},
                      PrintCase{"Version", {"--version"}, {"qvhost " QV_VERSION "\n"}},
                      PrintCase{"ShortVersion", {"-V"}, {"qvhost " QV_VERSION "\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
