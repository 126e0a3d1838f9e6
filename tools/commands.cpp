/*
 * Lists a module's plugins and pins, or plays MIDI through its first plugin into a MIDI file and
 * an optional piano roll. A render gathers pin settings, input and clock into one list of events
 * stamped in samples, runs the plugin over it, then turns the output's sample positions back into
 * seconds for the writers. Both files are written through PendingFile objects and committed only
 * at the end, so an error while writing either one comes before the first commit.
 */
#include "tools/commands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "host/clock_schedule.h"
#include "host/host_error.h"
#include "host/module_file.h"
#include "host/render.h"
#include "midi/midi2_to_midi1.h"
#include "tools/midi_file.h"
#include "tools/pending_file.h"
#include "tools/phrase.h"
#include "tools/piano_roll.h"

namespace {

// A 0x90 message with velocity 0 is a note off in MIDI, so 90 3C 40 counts and 90 3C 00 does not.
// The size test must come first, as shorter messages have no velocity byte.
int countNoteOns(const std::vector<TimedMidi>& events) {
    return static_cast<int>(std::count_if(events.begin(), events.end(), [](const TimedMidi& e) {
        return e.bytes.size() >= 3 && (e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] > 0;
    }));
}

} // namespace

void infoCommand(const std::string& modulePath) {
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
    // An unknown label makes choiceByLabel throw here, before any output file is begun.
    events.push_back({0, modePin.id, false, choiceByLabel(modePin, "--mode", s.mode), {}});
    events.push_back({0, octavePin.id, false, choiceByLabel(octavePin, "--octaves", s.octaves), {}});
    std::int64_t last = 0;
    for (const TimedMidi& midi : input) {
        // Rounds to the nearest sample and moves negative times to 0; at 48000 Hz, 0.5 s becomes
        // sample 24000.
        const std::int64_t sample = std::max<std::int64_t>(0, std::llround(midi.seconds * s.sampleRate));
        events.push_back({sample, midiInPin, true, 0, midi.bytes});
        last = std::max(last, sample);
    }

    // Whole bars, and the last step's fall inside the render.
    const double barSamples = 4 * 60.0 / s.bpm * s.sampleRate;
    // last is an index, so reaching it takes last + 1 samples. At 120 bpm and 48000 Hz a bar of
    // four quarters is 96000 samples: a last event at 95999 gives one bar, at 96000 two. Empty
    // input still gives one.
    const auto bars = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil((last + 1) / barSamples)));
    std::int64_t length = std::llround(bars * barSamples);
    const ClockSchedule clock(s.bpm, s.stepsPerWholeNote, s.gate, s.swing, s.sampleRate);
    for (std::int64_t k = 0; clock.rise(k) < length; ++k) {
        events.push_back({clock.rise(k), clockPin, false, 1, {}});
        events.push_back({clock.fall(k), clockPin, false, 0, {}});
        // A step that rises inside the render may fall after its end; the length then grows to one
        // past the fall, so that the sample of the fall is included.
        length = std::max(length, clock.fall(k) + 1);
    }

    std::vector<TimedMidi> arpeggio;
    for (const RenderedOutput& output : render(plugin, events, length, {s.block, true})) {
        if (output.pinId != midiOutPin) {
            continue;
        }
        // Each message converted from one output takes that output's time.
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
        // Flushing brings a buffered write error to light here, while neither file is committed.
        if (!svg.flush()) {
            throw HostError(s.svg + ": could not write the piano roll");
        }
    }
    midiFile.commit();
    if (svgFile) {
        svgFile->commit();
    }
    // bars was counted before a late fall could lengthen the render; seconds includes that extra.
    std::printf("%d notes in, %d notes out, %lld bars (%.2f s)\n", countNoteOns(input), countNoteOns(arpeggio),
                static_cast<long long>(bars), seconds);
}
