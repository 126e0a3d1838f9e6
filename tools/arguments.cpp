#include "tools/arguments.h"

#include <algorithm>
#include <cctype>
#include <cmath>

const char* const usageText =
    "usage: qvhost info MODULE\n"
    "       qvhost render MODULE [--in FILE.mid] [--out FILE.mid] [--svg FILE.svg]\n"
    "                     [--bpm 120] [--rate 1/16] [--gate 0.5] [--swing 0]\n"
    "                     [--mode up] [--octaves 1] [--sample-rate 48000] [--block 64]\n"
    "  --mode: off, up, down, up/down, random    --octaves: 1 to 5\n";

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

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

int wholeNumber(const std::string& option, const std::string& text) {
    const double value = number(option, text);
    if (value != std::floor(value) || std::abs(value) > 1e9) {
        throw UsageError(option + " takes a whole number, not \"" + text + "\"");
    }
    return static_cast<int>(value);
}

} // namespace

int choiceByLabel(const PinDescription& pin, const std::string& option, const std::string& label) {
    for (const PinChoice& choice : pin.choices) {
        if (lower(choice.label) == lower(label)) {
            return choice.value;
        }
    }
    std::string known;
    for (const PinChoice& choice : pin.choices) {
        known += (known.empty() ? "" : ", ") + lower(choice.label);
    }
    throw UsageError(option + " is one of " + known + ", not \"" + label + "\"");
}

RenderSettings parseRender(const std::vector<std::string>& args) {
    RenderSettings s;
    s.module = args.at(0);
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (i + 1 >= args.size()) {
            throw UsageError(option.rfind("--", 0) == 0 ? option + " needs a value" : "unexpected \"" + option + "\"");
        }
        const std::string& value = args[++i];
        if (option == "--in") {
            s.in = value;
        } else if (option == "--out") {
            s.out = value;
        } else if (option == "--svg") {
            s.svg = value;
        } else if (option == "--bpm") {
            s.bpm = number(option, value);
            if (s.bpm < 1 || s.bpm > 999) {
                throw UsageError("--bpm is from 1 to 999");
            }
        } else if (option == "--rate") {
            const int denominator = value.rfind("1/", 0) == 0 ? wholeNumber(option, value.substr(2)) : 0;
            if (denominator < 1 || denominator > 64 || (denominator & (denominator - 1)) != 0) {
                throw UsageError("--rate is a note value from 1/1 to 1/64, not \"" + value + "\"");
            }
            s.stepsPerWholeNote = denominator;
        } else if (option == "--gate") {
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
            s.mode = value;
        } else if (option == "--octaves") {
            s.octaves = value;
        } else if (option == "--sample-rate") {
            s.sampleRate = wholeNumber(option, value);
            if (s.sampleRate < 1000 || s.sampleRate > 768000) {
                throw UsageError("--sample-rate is from 1000 to 768000");
            }
        } else if (option == "--block") {
            s.block = wholeNumber(option, value);
            if (s.block < 1 || s.block > 65536) {
                throw UsageError("--block is from 1 to 65536");
            }
        } else {
            throw UsageError("unknown option \"" + option + "\"");
        }
    }
    return s;
}
