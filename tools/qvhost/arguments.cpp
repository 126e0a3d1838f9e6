/*
 * Turns qvhost's command line into an Invocation: CLI11 options write straight into its settings,
 * each with a check on its own text. parseArguments declares the four subcommands through the add
 * functions, lets parseCommandLine parse, then picks the command and tests what involves several
 * options at once. Options hold references to the settings they fill, so those have to outlive the
 * parse. Rates stay text while parsing and become stepBeats afterwards, which relies on the --rate
 * check having passed. Failures found here are thrown as UsageError.
 */
#include "tools/qvhost/arguments.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <utility>

#include <CLI/CLI.hpp>

#include "tools/common/command_line.h"
#include "tools/common/lower_case.h"
#include "tools/common/option_checks.h"

#ifndef QV_VERSION
// Has to be a string literal: parseArguments joins it to "qvhost " by writing the two side by
// side.
#define QV_VERSION "unknown"
#endif

namespace {

// The tempo a MIDI file can hold: at most 0xFFFFFF microseconds a quarter.
constexpr double slowestBpm = 3.6;
// The slow limit follows from the format: 60,000,000 / 3.6 is about 16,666,667 microseconds a
// quarter, just under 0xFFFFFF (16,777,215), while 3.5 BPM would need about 17,142,857 and not
// fit.
constexpr double fastestBpm = 999;

// A predicate without a subject, like the other rules here. --rate asks checked to quote, so a
// refused 1/5 adds: , not "1/5".
const char* const rateRule = "is 1/1, 1/2, 1/4, 1/8, 1/16, 1/32 or 1/64, with T for triplets (1/8T) or a dot for "
                             "dotted notes (1/8.)";

// A check of an option's text, in our words: `rule` says what the option
// is, when `accepts` refuses the text; `quoted` adds what was given.
template <typename Accepts>
CLI::Validator checked(Accepts accepts, std::string rule, bool quoted = false) {
    // The lambda holds copies of its captures because the validator is kept by the option and runs
    // during the parse, after this function has returned.
    return CLI::Validator(
        [accepts, rule, quoted](std::string& text) {
            // CLI11 reads an empty string as accepted and any other as the error. With the rule
            // "is bar or song" and quoted set, the text "beat" gives: is bar or song, not "beat".
            return accepts(text) ? std::string() : rule + (quoted ? ", not \"" + text + "\"" : "");
        },
        "");
}

// An output's name says its format: the extensions it may have, in any case.
CLI::Validator named(std::string extension, std::string alternative = "") {
    // Strings are captured by value for the same reason as in checked: the validator runs later
    // than this call.
    return CLI::Validator(
        [extension, alternative](std::string& path) {
            // extension() gives the last dot and what follows, so "take.1.MID" ends in ".mid". A
            // name without a dot, or one that is only ".mid", has an empty extension and is
            // refused.
            const std::string ending = lowerCase(std::filesystem::path(path).extension().string());
            // The test for an empty alternative matters: without it, a path with no extension
            // would equal the default alternative "" and pass as, say, an SVG name.
            if (ending == extension || (!alternative.empty() && ending == alternative)) {
                return std::string();
            }
            // The message names the second ending only where there is one: --out mentions .mid or
            // .midi, --svg just .svg.
            return "names a file ending " + extension + (alternative.empty() ? "" : " or " + alternative) + ", not \"" +
                   path + "\"";
        },
        "");
}

CLI::Validator channelNumber() { return numberFrom(1, 16, "is a channel from 1 to 16", true); }

// Whether two paths name one file: by identity when both exist, else by the
// full, normalised spelling (links in the directories resolved).
bool sameFile(const std::string& a, const std::string& b) {
    // With an error code, the calls that take it report failure through it instead of throwing;
    // exists then answers false, which leads to the comparison by spelling.
    std::error_code error;
    if (std::filesystem::exists(a, error) && std::filesystem::exists(b, error)) {
        // Identity also catches two different names for one file, such as a symbolic or hard link,
        // which no comparison of spellings would find for hard links.
        return std::filesystem::equivalent(a, b, error);
    }
    // weakly_canonical resolves the part of the path that exists and tidies the rest as text, so
    // "out.mid" and "./out.mid" match even before the file has been written.
    return std::filesystem::weakly_canonical(std::filesystem::absolute(a), error) ==
           std::filesystem::weakly_canonical(std::filesystem::absolute(b), error);
}

// Every output a file of its own, and none of them the input.
void requireDistinctFiles(const RenderSettings& s) {
    // The input stands first, so in a clash with an output the message begins with --in.
    const std::pair<const char*, const std::string*> paths[] = {
        {"--in", &s.in}, {"--out", &s.out}, {"--svg", &s.svg}, {"--wav", &s.wav}};
    for (std::size_t i = 0; i < std::size(paths); ++i) {
        // Starting at i + 1 compares each pair once and no path with itself: four paths make six
        // pairs.
        for (std::size_t j = i + 1; j < std::size(paths); ++j) {
            const std::string& a = *paths[i].second;
            const std::string& b = *paths[j].second;
            // An empty path is an option that was not given and can clash with nothing.
            if (!a.empty() && !b.empty() && sameFile(a, b)) {
                // The path shown is the later option's spelling: with an existing a.mid, --in
                // a.mid --out ./a.mid reports ./a.mid.
                throw UsageError(std::string(paths[i].first) + " and " + paths[j].first + " name the same file (" + b +
                                 "): each output needs a file of its own");
            }
        }
    }
}

// The name has no dashes, which makes this a positional argument in CLI11. It is bound by
// reference, so the string has to stay in place until the parse is over.
void addModule(CLI::App& command, std::string& module) {
    command.add_option("MODULE", module, "the module file (Arpeggiator.qvp)")->type_name("FILE")->required();
}

// The options render and play share, declared once for both.
void addArpeggioOptions(CLI::App& command, ArpeggioSettings& s, const char* bpmHelp) {
    addModule(command, s.module);
    // Options set through a callback leave their field untouched when absent, so a value given can
    // be told from none. Those with capture_default_str instead show the field's initial value in
    // the help. bpmHelp is passed in because the tempo means something different to render and to
    // play.
    command
        .add_option_function<double>(
            "--bpm", [&s](const double& bpm) { s.bpm = bpm; }, bpmHelp)
        ->type_name("BPM")
        ->check(numberFrom(slowestBpm, fastestBpm, "is from 3.6 to 999 (the tempo a MIDI file can hold)"));
    // The check uses the same stepBeatsOf that parseArguments later dereferences without a test. A
    // default is not run through the check, so the settings' initial rate has to be one that
    // stepBeatsOf accepts too.
    command.add_option("--rate", s.rate, "the step: 1/1 to 1/64; T for triplets (1/8T), a dot for dotted notes (1/8.)")
        ->type_name("NOTE")
        ->capture_default_str()
        ->check(checked([](const std::string& rate) { return stepBeatsOf(rate).has_value(); }, rateRule, true));
    // nextafter gives the smallest double above 0, which turns a range that includes its ends into
    // one that leaves 0 out.
    command.add_option("--gate", s.gate, "the share of a step the Clock stays high")
        ->type_name("SHARE")
        ->capture_default_str()
        ->check(numberFrom(std::nextafter(0.0, 1.0), 1, "is above 0 and at most 1"));
    // A share of the step, so its length follows --rate: 0.25 at 1/8 covers the first
    // thirty-second note of a step.
    command
        .add_option("--catch", s.catchShare,
                    "with --start next-step: a chord begun within this share of a step after its start starts at "
                    "once (0: none does)")
        ->type_name("SHARE")
        ->capture_default_str()
        ->check(numberFrom(0, 1, "is from 0 to 1"));
    // At --rate 1/8 a swing of 0.5 delays every second step by a sixteenth. The limit of 0.75
    // keeps a delayed step ahead of the one after it.
    command
        .add_option_function<double>(
            "--swing", [&s](const double& swing) { s.swing = swing; },
            "the delay of every second step, as a share of a step (default 0), for a plugin without a Swing pin")
        ->type_name("SHARE")
        ->check(numberFrom(0, 0.75, "is from 0 to 0.75"));
    // The text is stored unchecked, since the labels it has to match are those of the plugin's own
    // pin.
    command
        .add_option_function<std::string>(
            "--mode", [&s](const std::string& mode) { s.mode = mode; },
            "off, up, down, up/down or random: the Mode pin's labels (default up), for a plugin with a Mode pin")
        ->type_name("MODE");
    command
        .add_option_function<std::string>(
            "--octaves", [&s](const std::string& octaves) { s.octaves = octaves; },
            "1 to 5: the Octave pin's labels (default 1), for a plugin with an Octave pin")
        ->type_name("N");
    // One character a step: "x.-A" is On, Rest, Tie, Accent and makes four steps.
    command
        .add_option_function<std::string>(
            "--lane", [&s](const std::string& lane) { s.lane = lane; },
            "the plugin's rhythm lane, a character a step (its length sets Steps): x On, . Rest, - Tie, A Accent, "
            "2 3 4 Ratchet, ? Maybe; --set after it wins")
        ->type_name("STEPS");
    // expected(1) lets each --set take a single word, while TakeAll collects the words of every
    // --set in order. Without the former, a list option would also swallow the words after it,
    // such as the module's path.
    command
        .add_option("--set", s.sets,
                    "sets any input pin of the plugin by its name: to a label or a number (a bool: on or off), at a "
                    "beat if given, in quarter notes from the start (play: of its own clock); may be given again")
        ->type_name("PIN=VALUE[@BEAT]")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

// Which input channels the plugin hears, and where the arpeggio and the
// input go in the written file.
void addRenderChannelOptions(CLI::App& render, RenderSettings& s) {
    // As with --set, one value for each --channel: channels 1 and 2 are --channel 1 --channel 2,
    // and the check sees each value.
    render
        .add_option("--channel", s.channels,
                    "an input channel the plugin hears; may be given again (default: every channel but 10, the drums)")
        ->type_name("1-16")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check(channelNumber());
    render
        .add_option_function<int>(
            "--out-channel", [&s](const int& channel) { s.outChannel = channel; },
            "the arpeggio's channel (default: the first the input leaves free, 10 aside)")
        ->type_name("1-16")
        ->check(channelNumber());
    render
        .add_option_function<int>(
            "--program", [&s](const int& program) { s.program = program; },
            "the arpeggio's sound: a General MIDI program from 1 to 128, sent at its start")
        ->type_name("1-128")
        ->check(numberFrom(1, 128, "is a program from 1 to 128", true));
    // With the override disabled, --with-input=false is an error; the flag can only be switched
    // on.
    render.add_flag("--with-input", s.withInput, "add the input as a second track, every event on its own channel")
        ->disable_flag_override();
    render
        .add_option_function<int>(
            "--input-channel", [&s](const int& channel) { s.inputChannel = channel; },
            "with --with-input, move the whole input to this channel")
        ->type_name("1-16")
        ->check(channelNumber());
}

void addRenderOptions(CLI::App& render, RenderSettings& s) {
    addArpeggioOptions(render, s, "a constant tempo instead of the file's tempo map (the built-in phrase: 120)");
    render.add_option("--in", s.in, "a Standard MIDI File; without it, a built-in phrase at --bpm")
        ->type_name("FILE.mid");
    render
        .add_option("--out", s.out,
                    "the arpeggio as MIDI Out sent it, on --out-channel, with the input's tempo map and time "
                    "signatures")
        ->type_name("FILE.mid")
        ->capture_default_str()
        ->check(named(".mid", ".midi"));
    render.add_option("--svg", s.svg, "a piano roll of input and arpeggio")
        ->type_name("FILE.svg")
        ->check(named(".svg"));
    render.add_option("--wav", s.wav, "the output played through --sf2 at --sample-rate")
        ->type_name("FILE.wav")
        ->check(named(".wav"));
    // Giving 0 differs from giving nothing: 0 dB keeps the synthesizer's own level, while without
    // the option the peak decides the gain. Hence the callback, which runs only when the option is
    // present.
    render
        .add_option_function<double>(
            "--gain", [&s](const double& gain) { s.gainDb = gain; },
            "the WAV's gain in dB over the synthesizer's own level (default: its peak at "
            "-1 dBFS)")
        ->type_name("DB")
        ->check(numberFrom(-60, 40, "is from -60 to 40 dB"));
    render.add_option("--sf2", s.soundfont, "the soundfont of the WAV (default: Debian's General MIDI soundfont)")
        ->type_name("FILE.sf2");
    addRenderChannelOptions(render, s);
    render.add_flag("--latch", s.latch, "the arpeggio plays on after the keys are released, until the next chord")
        ->disable_flag_override();
    render
        .add_option("--start", s.start,
                    "next-step: a chord starts on the next step of the Clock; at-once: on its first key, as it comes")
        ->type_name("WHEN")
        ->capture_default_str()
        ->check(checked([](const std::string& when) { return when == "next-step" || when == "at-once"; },
                        "is next-step or at-once", true));
    render
        .add_option("--grid", s.grid,
                    "bar: the steps start again at every bar line of the time signatures; song: they count from "
                    "the start")
        ->type_name("GRID")
        ->capture_default_str()
        ->check(
            checked([](const std::string& grid) { return grid == "bar" || grid == "song"; }, "is bar or song", true));
    // Every 32-bit value is a valid seed, 0 included, so no number could stand for "not given";
    // the callback leaves the field alone instead.
    render
        .add_option_function<unsigned>(
            "--seed", [&s](const unsigned& seed) { s.seed = seed; },
            "seeds the C library's generator that Random draws from (the Windows module "
            "file draws from msvcrt.dll's)")
        ->type_name("N")
        ->check(numberFrom(0, UINT32_MAX, "is from 0 to 4294967295", true));
    render
        .add_option("--tail", s.tail,
                    "seconds the plugin's output plays out past the music's end (the later of the file's End of "
                    "Track and the end of the bar of its last event); then every note still sounding is ended")
        ->type_name("SECONDS")
        ->capture_default_str()
        ->check(numberFrom(0, 600, "is from 0 to 600 seconds"));
    // This range holds for renders without a WAV. The narrower one for --wav is tested in
    // parseArguments, once both options are known.
    render.add_option("--sample-rate", s.sampleRate, "samples a second")
        ->type_name("HZ")
        ->capture_default_str()
        ->check(numberFrom(1000, 768000, "is from 1000 to 768000", true));
    render.add_option("--block", s.block, "samples a block")
        ->type_name("N")
        ->capture_default_str()
        ->check(numberFrom(1, 65536, "is from 1 to 65536", true));
}

// One --cc: what the controller steers, and its number. rate and reset are
// play's own; any other WHAT is resolved against the plugin's document later.
void steerBy(Steering& steering, const std::string& map) {
    // Splitting at the last '=' lets a pin's name contain one: "A=B=20" steers "A=B" with
    // controller 20.
    const std::size_t equals = map.rfind('=');
    const std::string what = equals == std::string::npos ? map : map.substr(0, equals);
    const std::optional<double> number = equals == std::string::npos ? std::nullopt : numberOf(map.substr(equals + 1));
    // Refuses a missing '=', an empty name, text that is no number, and fractions such as 20.5.
    // The limit is 119 because MIDI reserves controllers 120 to 127 for channel mode messages.
    if (what.empty() || !number || *number != std::floor(*number) || *number < 0 || *number > 119) {
        throw UsageError("--cc is WHAT=N: a controller N from 0 to 119 for WHAT, an input pin's name (its range "
                         "over the choices) or rate, reset, mode, octaves or latch; not \"" +
                         map + "\"");
    }
    // The number is whole and within 0 to 119 by now, so the cast loses nothing.
    const int controller = static_cast<int>(*number);
    const std::string word = lowerCase(what);
    // Collects the controllers already in use. rate and reset are negative while unset, which no
    // valid controller equals, so they can go in without a test.
    std::vector<int> taken{steering.rate, steering.reset};
    for (const auto& [name, other] : steering.named) {
        // Names are compared without regard to case, so Mode=20 and mode=21 count as the same job
        // given twice.
        if (lowerCase(name) == word) {
            throw UsageError("--cc " + what + " is given more than once");
        }
        taken.push_back(other);
    }
    // rate and reset live in fields of their own, not in named, so the loop above cannot notice
    // their repeats.
    if ((word == "rate" && steering.rate >= 0) || (word == "reset" && steering.reset >= 0)) {
        throw UsageError("--cc " + what + " is given more than once");
    }
    // One controller may steer one thing only: rate=20 followed by Mode=20 is refused here,
    // although the names differ.
    for (const int other : taken) {
        if (other == controller) {
            throw UsageError("--cc gives controller " + map.substr(equals + 1) + " two jobs");
        }
    }
    if (word == "rate") {
        steering.rate = controller;
    } else if (word == "reset") {
        steering.reset = controller;
    } else {
        // Keeps the name as it was typed, not in lower case. mode, octaves and latch land here
        // too, beside the plugin's pin names.
        steering.named.emplace_back(what, controller);
    }
}

void addPlayOptions(CLI::App& play, PlaySettings& s) {
    addArpeggioOptions(play, s,
                       "the tempo of the internal clock, and of transport without a timebase master "
                       "(default 120)");
    play.add_option("--clock", s.clock,
                    "internal: the run's own tempo (--bpm); transport: JACK transport; midi: MIDI clock on the input")
        ->type_name("SOURCE")
        ->capture_default_str()
        ->check(checked(
            [](const std::string& clock) { return clock == "internal" || clock == "transport" || clock == "midi"; },
            "is internal, transport or midi", true));
    // The condition on --clock is tested in parseArguments, since the two options may come in
    // either order.
    play.add_flag("--clock-through", s.clockThrough, "with --clock midi: pass the clock messages on to MIDI Out")
        ->disable_flag_override();
    play.add_option("--channel", s.channels,
                    "an input channel that feeds the plugin; may be given again (default: every channel but 10, the "
                    "drums); the others pass through")
        ->type_name("1-16")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check(channelNumber());
    play.add_option_function<int>(
            "--out-channel", [&s](const int& channel) { s.outChannel = channel; },
            "moves what the plugin sends to this channel (default: as it sends it)")
        ->type_name("1-16")
        ->check(channelNumber());
    play.add_option("--grid", s.grid,
                    "bar: the steps start again at every bar line (4/4, or a timebase master's bars); song: they count "
                    "from the start")
        ->type_name("GRID")
        ->capture_default_str()
        ->check(
            checked([](const std::string& grid) { return grid == "bar" || grid == "song"; }, "is bar or song", true));
    play.add_option("--start", s.start,
                    "next-step: a chord starts on the next step of the Clock; at-once: on its first key, as it comes")
        ->type_name("WHEN")
        ->capture_default_str()
        ->check(checked([](const std::string& when) { return when == "next-step" || when == "at-once"; },
                        "is next-step or at-once", true));
    play.add_flag("--latch", s.latch,
                  "the arpeggio plays on after the keys are released; a chord pressed when no key is down replaces it")
        ->disable_flag_override();
    // The maps go through steerBy one by one, in the order given, each checked against what the
    // earlier ones put into steering. That is how a clash between two separate --cc options is
    // found.
    play.add_option_function<std::vector<std::string>>(
            "--cc",
            [&s](const std::vector<std::string>& maps) {
                for (const std::string& map : maps) {
                    steerBy(s.steering, map);
                }
            },
            "a controller that steers: PIN=N, any input pin by its name (its range over the enum's choices; a bool "
            "on past 64), rate=N (over the rates), reset=N (a Reset on the next step when it rises past 64), "
            "latch=N (play's latch on or off, where the plugin has no Latch pin), mode=N and octaves=N (the "
            "arpeggiator's Mode and Octave); may be given again")
        ->type_name("WHAT=N")
        ->allow_extra_args(false);
    // The refused text can only be empty here, so the rule is given without quoting it.
    play.add_option("--name", s.name, "the JACK client's name")
        ->type_name("NAME")
        ->capture_default_str()
        ->check(checked([](const std::string& name) { return !name.empty(); }, "needs a client name"));
    // allow_extra_args(false) limits each occurrence to one port, so a word after it is still read
    // as the module or another option.
    play.add_option("--connect-in", s.connectIn, "a port to connect to the client's MIDI input; may be given again")
        ->type_name("PORT")
        ->allow_extra_args(false);
    play.add_option("--connect-out", s.connectOut, "a port to connect the client's MIDI output to; may be given again")
        ->type_name("PORT")
        ->allow_extra_args(false);
}

} // namespace

Invocation parseArguments(const std::vector<std::string>& arguments) {
    // A copy, because the words may be replaced below; the missing handler reads this copy as
    // well.
    std::vector<std::string> args = arguments;
    // Only "help" as the sole word is turned into the flag; with more words after it, it is
    // treated as a command name like any other.
    if (args == std::vector<std::string>{"help"}) {
        args = {"--help"};
    }
    // The options added below keep references into this object, so it has to exist before them and
    // stay where it is until the parse is done.
    Invocation invocation;
    CLI::App app("qvhost: loads a module file as a host does, shows its description, renders MIDI through its "
                 "plugin, and plays it live on JACK.",
                 "qvhost");
    app.set_version_flag("-V,--version", "qvhost " QV_VERSION);
    // Exactly one command has to be given, which is what lets the last branch below take play for
    // granted.
    app.require_subcommand(1);
    CLI::App* info = app.add_subcommand("info", "the module's plugins and their pins");
    addModule(*info, invocation.module);
    CLI::App* render = app.add_subcommand("render", "a MIDI file (or the built-in phrase) through the plugin, into "
                                                    "a MIDI file, a piano roll and a WAV file");
    addRenderOptions(*render, invocation.render);
    CLI::App* play = app.add_subcommand("play", "the plugin live on JACK until Ctrl-C");
    addPlayOptions(*play, invocation.play);
    CLI::App* ports = app.add_subcommand("ports", "the JACK server's MIDI ports, with their aliases");

    CommandLineWords words;
    words.version = "qvhost " QV_VERSION;
    // Falls back to the main app when no command was parsed. The handlers capture locals by
    // reference, which holds because parseCommandLine is called within this function.
    words.parsedCommand = [&]() -> const CLI::App* {
        return render->parsed()  ? render
               : play->parsed()  ? play
               : info->parsed()  ? info
               : ports->parsed() ? ports
                                 : &app;
    };
    // CLI11 raises the same error type for a missing command and for a missing required argument
    // such as MODULE; having no parsed subcommand tells them apart.
    words.missing = [&](const CLI::RequiredError& error) {
        if (app.get_subcommands().empty()) {
            // A first word without a leading dash was meant as a command: "rendr" is reported as
            // unknown, whereas no words at all, or a first word like "-x", gets the message that a
            // command is needed.
            if (!args.empty() && args[0].rfind("-", 0) != 0) {
                return "unknown command \"" + args[0] + "\": qvhost takes info, render, play or ports";
            }
            // Wrapped in std::string so that every return of the lambda has the same type, as its
            // deduced return type requires.
            return std::string("a command is needed: info, render, play or ports (qvhost --help tells more)");
        }
        return std::string(error.what());
    };
    // A returned text ends the work here: command keeps its initial value and the checks below are
    // skipped, so text has to be looked at before command.
    if (std::optional<std::string> text = parseCommandLine(app, args, words)) {
        invocation.text = std::move(*text);
        return invocation;
    }

    if (info->parsed()) {
        invocation.command = Invocation::Command::Info;
    } else if (ports->parsed()) {
        invocation.command = Invocation::Command::Ports;
    } else if (render->parsed()) {
        invocation.command = Invocation::Command::Render;
        RenderSettings& s = invocation.render;
        // The dereference relies on the --rate check, which let through only text that stepBeatsOf
        // accepts.
        s.stepBeats = *stepBeatsOf(s.rate);
        // Has to wait until after the parse, when all four paths are known.
        requireDistinctFiles(s);
        // A rate such as 192000 is accepted for MIDI and SVG output alone, but refused as soon as
        // --wav is given.
        if (!s.wav.empty() && (s.sampleRate < 8000 || s.sampleRate > 96000)) {
            throw UsageError("--wav renders at a --sample-rate from 8000 to 96000");
        }
    } else {
        invocation.command = Invocation::Command::Play;
        invocation.play.stepBeats = *stepBeatsOf(invocation.play.rate);
        // Refused rather than ignored: --clock-through with --clock internal ends in this error.
        if (invocation.play.clockThrough && invocation.play.clock != "midi") {
            throw UsageError("--clock-through passes MIDI clock on: it goes with --clock midi");
        }
    }
    return invocation;
}
