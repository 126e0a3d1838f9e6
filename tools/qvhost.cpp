// qvhost: loads a module file as a host does, shows its description, and
// renders MIDI through its plugin with a Clock made from a tempo.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "host/clock_schedule.h"
#include "host/host_error.h"
#include "midi/midi2_to_midi1.h"
#include "host/module_file.h"
#include "host/render.h"
#include "tools/midi_file.h"
#include "tools/phrase.h"
#include "tools/piano_roll.h"

namespace {

constexpr const char* usage =
    "usage: qvhost info MODULE\n"
    "       qvhost render MODULE [--in FILE.mid] [--out FILE.mid] [--svg FILE.svg]\n"
    "                     [--bpm 120] [--rate 1/16] [--gate 0.5] [--swing 0]\n"
    "                     [--mode up] [--octaves 1] [--sample-rate 48000] [--block 64]\n"
    "  --mode: off, up, down, up/down, random    --octaves: 1 to 5\n";

class UsageError : public HostError {
public:
    using HostError::HostError;
};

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

// A choice of an enum pin by its label, in any case.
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

void showInfo(const std::string& modulePath) {
    const ModuleFile module(modulePath);
    for (const PluginDescription& plugin : module.plugins()) {
        std::printf("plugin    %s\nname      %s\ncategory  %s\n\n", plugin.id.c_str(), plugin.name.c_str(),
                    plugin.category.c_str());
        std::printf("%-3s %-10s %-9s %-9s %-8s %s\n", "id", "name", "direction", "datatype", "default", "choices");
        for (const PinDescription& pin : plugin.pins) {
            std::string choices;
            for (const PinChoice& choice : pin.choices) {
                choices += (choices.empty() ? "" : ", ") + choice.label + "=" + std::to_string(choice.value);
            }
            std::printf("%-3d %-10s %-9s %-9s %-8s %s\n", pin.id, pin.name.c_str(),
                        pin.direction == PinDirection::Out ? "out" : "in", std::string(datatypeName(pin.datatype)).c_str(),
                        pin.defaultValue.c_str(), choices.c_str());
        }
    }
}

struct RenderSettings {
    std::string module;
    std::string in;
    std::string out = "arpeggio.mid";
    std::string svg;
    double bpm = 120;
    int stepsPerWholeNote = 16;
    double gate = 0.5;
    double swing = 0;
    std::string mode = "up";
    std::string octaves = "1";
    int sampleRate = 48000;
    int block = 64;
};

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

int countNoteOns(const std::vector<TimedMidi>& events) {
    return static_cast<int>(std::count_if(events.begin(), events.end(), [](const TimedMidi& e) {
        return e.bytes.size() >= 3 && (e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] > 0;
    }));
}

// Writes next to the target and renames, so no file is ever left half written.
class PendingFile {
public:
    explicit PendingFile(std::string target) : target(std::move(target)), temporary(this->target + ".partial") {}
    ~PendingFile() {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
    }
    const std::string& path() const { return temporary; }
    void commit() {
        std::error_code error;
        std::filesystem::rename(temporary, target, error);
        if (error) {
            throw HostError(target + ": " + error.message());
        }
    }

private:
    std::string target;
    std::string temporary;
};

void renderCommand(const RenderSettings& s) {
    const std::vector<TimedMidi> input = s.in.empty() ? builtInPhrase(s.bpm) : readMidiFile(s.in);
    const ModuleFile module(s.module);
    const PluginDescription& description = module.plugins().front();
    // Every pin by its name in the document, before anything is created.
    const PinDescription& modePin = description.pin("Mode");
    const PinDescription& octavePin = description.pin("Octave");
    const std::int32_t clockPin = description.pin("Clock").id;
    const std::int32_t midiInPin = description.pin("MIDI In").id;
    const std::int32_t midiOutPin = description.pin("MIDI Out").id;
    PluginInstance plugin(module, description.id);

    std::vector<ScheduledEvent> events;
    events.push_back({0, modePin.id, false, choiceByLabel(modePin, "--mode", s.mode), {}});
    events.push_back({0, octavePin.id, false, choiceByLabel(octavePin, "--octaves", s.octaves), {}});
    std::int64_t last = 0;
    for (const TimedMidi& midi : input) {
        const std::int64_t sample = std::max<std::int64_t>(0, std::llround(midi.seconds * s.sampleRate));
        events.push_back({sample, midiInPin, true, 0, midi.bytes});
        last = std::max(last, sample);
    }

    // Whole bars, and the last step's fall inside the render.
    const double barSamples = 4 * 60.0 / s.bpm * s.sampleRate;
    const auto bars = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil((last + 1) / barSamples)));
    std::int64_t length = std::llround(bars * barSamples);
    const ClockSchedule clock(s.bpm, s.stepsPerWholeNote, s.gate, s.swing, s.sampleRate);
    for (std::int64_t k = 0; clock.rise(k) < length; ++k) {
        events.push_back({clock.rise(k), clockPin, false, 1, {}});
        events.push_back({clock.fall(k), clockPin, false, 0, {}});
        length = std::max(length, clock.fall(k) + 1);
    }

    std::vector<TimedMidi> arpeggio;
    for (const RenderedOutput& output : render(plugin, events, length, {s.block, true})) {
        if (output.pinId != midiOutPin) {
            continue;
        }
        for (std::vector<std::uint8_t>& midi1 :
             toMidi1({output.bytes.data(), static_cast<std::int32_t>(output.bytes.size())})) {
            arpeggio.push_back({static_cast<double>(output.sample) / s.sampleRate, std::move(midi1)});
        }
    }

    const double seconds = static_cast<double>(length) / s.sampleRate;
    PendingFile midiFile(s.out);
    writeMidiFile(midiFile.path(), {{"input", input}, {"arpeggio", arpeggio}}, s.bpm);
    std::unique_ptr<PendingFile> svgFile;
    if (!s.svg.empty()) {
        svgFile = std::make_unique<PendingFile>(s.svg);
        std::ofstream svg(svgFile->path(), std::ios::binary);
        svg << pianoRollSvg({{"input", "#4a6fa5", 0.35, input}, {"arpeggio", "#d9531e", 1.0, arpeggio}}, s.bpm, seconds);
        if (!svg.flush()) {
            throw HostError(s.svg + ": could not write the piano roll");
        }
    }
    midiFile.commit();
    if (svgFile) {
        svgFile->commit();
    }
    std::printf("%d notes in, %d notes out, %lld bars (%.2f s)\n", countNoteOns(input), countNoteOns(arpeggio),
                static_cast<long long>(bars), seconds);
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 2 && args[0] == "info") {
            showInfo(args[1]);
            return 0;
        }
        if (args.size() >= 2 && args[0] == "render") {
            renderCommand(parseRender({args.begin() + 1, args.end()}));
            return 0;
        }
        if (args.size() == 1 && (args[0] == "--help" || args[0] == "help")) {
            std::fputs(usage, stdout);
            return 0;
        }
        std::fputs(usage, stderr);
        return 2;
    } catch (const UsageError& error) {
        std::fprintf(stderr, "qvhost: %s\n", error.what());
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "qvhost: %s\n", error.what());
        return 1;
    }
}
