/*
 * Turns the words after qvhost's play and render commands into settings. parsePlay and parseRender
 * take the module from the first word and give the rest to forEachOption, which splits names from
 * values and refuses unknown names. Each pair then goes to a handler that tries the shared
 * arpeggio options first and its own after them. Bad input leaves as a UsageError whose text is
 * meant for the user, so a caller gets complete settings or none. Rules that join several options
 * are checked only once all are read.
 */
#include "tools/arguments.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <utility>

// The ranges and choices in this text are written out by hand and are checked by the code below; a
// limit changed there has to be changed here too.
const char* const usageText =
    "usage: qvhost info MODULE\n"
    "       qvhost render MODULE [--in FILE.mid] [--out FILE.mid] [--svg FILE.svg] [--wav FILE.wav]\n"
    "                     [--sf2 FILE.sf2] [--bpm N] [--rate 1/16] [--gate 0.5] [--swing 0]\n"
    "                     [--mode up] [--octaves 1] [--channel N] [--out-channel 1]\n"
    "                     [--with-input] [--input-channel 16] [--seed N]\n"
    "                     [--sample-rate 48000] [--block 64]\n"
    "       qvhost play MODULE [--clock internal|transport|midi] [--bpm 120] [--rate 1/16]\n"
    "                     [--gate 0.5] [--swing 0] [--mode up] [--octaves 1] [--name qvhost]\n"
    "                     [--connect-in PORT] [--connect-out PORT]\n"
    "  --in        a Standard MIDI File; without it, a built-in phrase at --bpm (default 120)\n"
    "  --out       the arpeggio as MIDI Out sent it, on --out-channel, with the input's tempo\n"
    "              map and time signatures (default arpeggio.mid); --with-input adds the\n"
    "              input as a second track on --input-channel\n"
    "  --svg       a piano roll of input and arpeggio   --wav  the output played through\n"
    "              --sf2 (default: Debian's General MIDI soundfont) at --sample-rate\n"
    "  --bpm       a constant tempo instead of the file's tempo map (3.6 to 999)\n"
    "  --rate      1/1, 1/2, 1/4, 1/8, 1/16, 1/32, 1/64; T for triplets (1/8T), a dot for\n"
    "              dotted notes (1/8.)\n"
    "  --mode      off, up, down, up/down, random    --octaves  1 to 5\n"
    "  --channel   the one input channel the plugin hears (default all)\n"
    "  --seed      seeds the C library's generator that Random draws from (a Windows\n"
    "              module draws from its own C runtime instead)\n"
    "  --clock     play: the run's own tempo (--bpm), JACK transport (its tempo when a\n"
    "              timebase master gives one, else --bpm), or MIDI clock on the input\n";

namespace {

// The tempo a MIDI file can hold: at most 0xFFFFFF microseconds a quarter.
constexpr double slowestBpm = 3.6;
// 60,000,000 microseconds a minute over 0xFFFFFF is about 3.58, so 3.6 just fits the file's field;
// 999 gives about 60,060 microseconds a quarter.
constexpr double fastestBpm = 999;

std::string lower(std::string text) {
    // The unsigned char matters: tolower is undefined for the negative values a plain char may
    // hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Accepts text only if stod read all of it and the result is finite: "0.5" passes, "120bpm" stops
// after three characters and is refused, as are "inf" and "nan". What stod throws for text it
// cannot read or a value out of range is caught, so every refusal ends in the one message at the
// bottom.
double number(const std::string& option, const std::string& text) {
    try {
        std::size_t used = 0;
        const double value = std::stod(text, &used);
        if (used == text.size() && std::isfinite(value)) {
            return value;
        }
    } catch (const std::exception&) {
    }
    throw UsageError(option + " takes a number, not \"" + text + "\"");
}

// Goes through double, so "1e3" is a whole number too, and "1.5" is not. The limit of 1e12 lies
// far below 2^53, up to which a double holds each whole number exactly, and so the cast cannot
// overflow.
long long wholeNumber(const std::string& option, const std::string& text) {
    const double value = number(option, text);
    if (value != std::floor(value) || std::abs(value) > 1e12) {
        throw UsageError(option + " takes a whole number, not \"" + text + "\"");
    }
    return static_cast<long long>(value);
}

int channelNumber(const std::string& option, const std::string& text) {
    const long long channel = wholeNumber(option, text);
    // Checked as long long, before the cast to int could change a large value.
    if (channel < 1 || channel > 16) {
        throw UsageError(option + " is a channel from 1 to 16");
    }
    return static_cast<int>(channel);
}

// Whether two paths name one file: by identity when both exist, else by the
// full, normalised spelling (links in the directories resolved).
bool sameFile(const std::string& a, const std::string& b) {
    // Identity finds two names of one file that no spelling would show, such as hard links. The
    // overloads with an error code are used so that a file that cannot be examined does not end
    // the program with an exception.
    std::error_code error;
    if (std::filesystem::exists(a, error) && std::filesystem::exists(b, error)) {
        return std::filesystem::equivalent(a, b, error);
    }
    // The part of a path that exists is resolved and the rest tidied, so "x/../a.mid" and "a.mid"
    // match before either is written. absolute() comes first, so that a relative and a full
    // spelling can be equal.
    return std::filesystem::weakly_canonical(std::filesystem::absolute(a), error) ==
           std::filesystem::weakly_canonical(std::filesystem::absolute(b), error);
}

// Every output a file of its own, and none of them the input.
void requireDistinctFiles(const RenderSettings& s) {
    // Each path with the option that sets it, for the message.
    const std::pair<const char*, const std::string*> paths[] = {
        {"--in", &s.in}, {"--out", &s.out}, {"--svg", &s.svg}, {"--wav", &s.wav}};
    for (std::size_t i = 0; i < std::size(paths); ++i) {
        // Starting at i + 1 takes each pair once and no path with itself: six pairs from four
        // paths.
        for (std::size_t j = i + 1; j < std::size(paths); ++j) {
            const std::string& a = *paths[i].second;
            const std::string& b = *paths[j].second;
            // An empty path is an option not in use, and two of these are no clash.
            if (!a.empty() && !b.empty() && sameFile(a, b)) {
                throw UsageError(std::string(paths[i].first) + " and " + paths[j].first + " name the same file (" + b +
                                 "): each output needs a file of its own");
            }
        }
    }
}

} // namespace

// Looks a label up without regard to case and returns the value the choice carries, not its place
// in the list. If two labels differ only in case, the first wins.
int choiceByLabel(const PinDescription& pin, const std::string& option, const std::string& label) {
    for (const PinChoice& choice : pin.choices) {
        if (lower(choice.label) == lower(label)) {
            return choice.value;
        }
    }
    // No label matched: the message lists the known ones in lower case, in the pin's order.
    std::string known;
    for (const PinChoice& choice : pin.choices) {
        known += (known.empty() ? "" : ", ") + lower(choice.label);
    }
    throw UsageError(option + " is one of " + known + ", not \"" + label + "\"");
}

double stepBeatsOf(const std::string& rate) {
    std::string digits = rate;
    double factor = 1.0;
    // The suffix is cut off before the digits are read. Only one is taken, so in "1/8T." the T
    // stays behind and fails the digit test.
    if (!digits.empty() && (digits.back() == 'T' || digits.back() == 't')) {
        factor = 2.0 / 3.0;
        digits.pop_back();
    } else if (!digits.empty() && digits.back() == '.') {
        factor = 1.5;
        digits.pop_back();
    }
    // 0 stands for text that could not be read, and is refused with the numbers out of range.
    int denominator = 0;
    // At least one digit and at most two after "1/", which keeps stoi from throwing; isdigit also
    // keeps out the signs and spaces it would accept.
    if (digits.rfind("1/", 0) == 0 && digits.size() > 2 &&
        std::all_of(digits.begin() + 2, digits.end(), [](unsigned char c) { return std::isdigit(c); }) &&
        digits.size() <= 4) {
        denominator = std::stoi(digits.substr(2));
    }
    // A power of two has a single bit set, so clearing its lowest one leaves 0: 16 & 15 is 0 and
    // passes, 12 & 11 is 8 and is refused.
    if (denominator < 1 || denominator > 64 || (denominator & (denominator - 1)) != 0) {
        throw UsageError("--rate is 1/1, 1/2, 1/4, 1/8, 1/16, 1/32 or 1/64, with T for triplets (1/8T) or a dot "
                         "for dotted notes (1/8.), not \"" + rate + "\"");
    }
    return 4.0 / denominator * factor;
}

namespace {

// Walks "--name value" and "--name=value" options from args[first] on;
// flags take no value (handled with an empty one).
template <typename Handle>
void forEachOption(const std::vector<std::string>& args, std::size_t first, const std::vector<std::string>& flags,
                   const std::vector<std::string>& valued, Handle handle) {
    for (std::size_t i = first; i < args.size(); ++i) {
        std::string option = args[i];
        std::optional<std::string> inlineValue;
        // Only a word that begins with -- is split, and at its first equals sign, so a value may
        // hold more of them: "--out=a=b.mid" names the file a=b.mid.
        if (const std::size_t equals = option.find('='); option.rfind("--", 0) == 0 && equals != std::string::npos) {
            inlineValue = option.substr(equals + 1);
            option.resize(equals);
        }
        if (option.rfind("--", 0) != 0) {
            throw UsageError("unexpected \"" + option + "\": options begin with --");
        }
        if (std::find(flags.begin(), flags.end(), option) != flags.end()) {
            if (inlineValue) {
                throw UsageError(option + " takes no value");
            }
            handle(option, std::string());
            continue;
        }
        // Names are checked here against the lists, so the handlers need no branch for an unknown
        // option. A name added to a list needs its branch in the handler, or its value is silently
        // dropped.
        if (std::find(valued.begin(), valued.end(), option) == valued.end()) {
            throw UsageError("unknown option \"" + option + "\"");
        }
        // "--name=" has a value, an empty one, and is not caught here; whether that is allowed is
        // for the handler to say.
        if (!inlineValue && i + 1 >= args.size()) {
            throw UsageError(option + " needs a value");
        }
        // ++i steps over the value, so the loop does not read it as an option. The next word is
        // taken whatever it looks like, which lets "--swing -1" reach the range check.
        handle(option, inlineValue ? *inlineValue : args[++i]);
    }
}

// The same names as in arpeggioOption: one missing here would be refused as unknown before it got
// there.
const std::vector<std::string> arpeggioOptions = {"--bpm", "--rate", "--gate", "--swing", "--mode", "--octaves"};

// The options render and play share; false for any other.
template <typename Settings>
bool arpeggioOption(Settings& s, const std::string& option, const std::string& value) {
    if (option == "--bpm") {
        const double bpm = number(option, value);
        if (!(bpm >= slowestBpm && bpm <= fastestBpm)) {
            throw UsageError("--bpm is from 3.6 to 999 (the tempo a MIDI file can hold)");
        }
        s.bpm = bpm;
    } else if (option == "--rate") {
        // stepBeatsOf comes first: it throws on a bad rate, so the text kept in rate is one that
        // was understood and belongs to stepBeats.
        s.stepBeats = stepBeatsOf(value);
        s.rate = value;
    } else if (option == "--gate") {
        // Stored before it is checked, which does no harm to the caller: the throw leaves the
        // parser, and the settings go with it.
        s.gate = number(option, value);
        if (!(s.gate > 0 && s.gate <= 1)) {
            throw UsageError("--gate is above 0 and at most 1");
        }
    } else if (option == "--swing") {
        s.swing = number(option, value);
        if (!(s.swing >= 0 && s.swing <= 0.75)) {
            throw UsageError("--swing is from 0 to 0.75");
        }
    } else if (option == "--mode") {
        // Mode and octaves are kept as typed, with no check here.
        s.mode = value;
    } else if (option == "--octaves") {
        s.octaves = value;
    } else {
        return false;
    }
    return true;
}

} // namespace

// args begins with the module, and at() throws std::out_of_range if it is empty. An option given
// twice keeps its last value.
PlaySettings parsePlay(const std::vector<std::string>& args) {
    PlaySettings s;
    s.module = args.at(0);
    // A copy, so that adding play's own options leaves the shared list as it is for render.
    std::vector<std::string> valued = arpeggioOptions;
    valued.insert(valued.end(), {"--clock", "--name", "--connect-in", "--connect-out"});
    forEachOption(args, 1, {}, valued, [&](const std::string& option, const std::string& value) {
        if (arpeggioOption(s, option, value)) {
            return;
        }
        if (option == "--clock") {
            if (value != "internal" && value != "transport" && value != "midi") {
                throw UsageError("--clock is internal, transport or midi, not \"" + value + "\"");
            }
            s.clock = value;
        } else if (option == "--name") {
            if (value.empty()) {
                throw UsageError("--name needs a client name");
            }
            s.name = value;
        } else if (option == "--connect-in") {
            s.connectIn = value;
        } else if (option == "--connect-out") {
            s.connectOut = value;
        }
    });
    return s;
}

RenderSettings parseRender(const std::vector<std::string>& args) {
    RenderSettings s;
    s.module = args.at(0);
    std::vector<std::string> valued = arpeggioOptions;
    valued.insert(valued.end(), {"--in", "--out", "--svg", "--wav", "--sf2", "--channel", "--out-channel",
                                 "--input-channel", "--seed", "--sample-rate", "--block"});
    // --with-input is the only flag; all other names, the shared ones included, need a value.
    forEachOption(args, 1, {"--with-input"}, valued, [&](const std::string& option, const std::string& value) {
        if (arpeggioOption(s, option, value)) {
            return;
        }
        if (option == "--with-input") {
            s.withInput = true;
        } else if (option == "--in") {
            s.in = value;
        } else if (option == "--out") {
            s.out = value;
        } else if (option == "--svg") {
            s.svg = value;
        } else if (option == "--wav") {
            s.wav = value;
        } else if (option == "--sf2") {
            s.soundfont = value;
        } else if (option == "--channel") {
            s.channel = channelNumber(option, value);
        } else if (option == "--out-channel") {
            s.outChannel = channelNumber(option, value);
        } else if (option == "--input-channel") {
            s.inputChannel = channelNumber(option, value);
        } else if (option == "--seed") {
            const long long seed = wholeNumber(option, value);
            // Both bounds are tested on the long long, as the cast to unsigned would wrap -1 to
            // 4294967295.
            if (seed < 0 || seed > UINT32_MAX) {
                throw UsageError("--seed is from 0 to 4294967295");
            }
            s.seed = static_cast<unsigned>(seed);
        } else if (option == "--sample-rate") {
            const long long rate = wholeNumber(option, value);
            // The wide range, for runs without sound; --wav narrows it after the loop.
            if (rate < 1000 || rate > 768000) {
                throw UsageError("--sample-rate is from 1000 to 768000");
            }
            s.sampleRate = static_cast<int>(rate);
        } else if (option == "--block") {
            const long long block = wholeNumber(option, value);
            if (block < 1 || block > 65536) {
                throw UsageError("--block is from 1 to 65536");
            }
            s.block = static_cast<int>(block);
        }
    });
    // After the loop, because the options come in any order and a clash can show only when all
    // paths are known.
    requireDistinctFiles(s);
    // So "--sample-rate 192000" is fine alone and refused with --wav, whichever of the two came
    // first.
    if (!s.wav.empty() && (s.sampleRate < 8000 || s.sampleRate > 96000)) {
        throw UsageError("--wav renders at a --sample-rate from 8000 to 96000");
    }
    return s;
}
