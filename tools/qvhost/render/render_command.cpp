#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "host/module_file.h"
#include "host/render.h"
#include "midi/midi1.h"
#include "midi/midi2_to_midi1.h"
#include "song/clock_schedule.h"
#include "song/midi_file_reader.h"
#include "song/midi_file_writer.h"
#include "tools/qvhost/render/render_command.h"
#include "tools/qvhost/render/pending_file.h"
#include "tools/qvhost/render/phrase.h"
#include "tools/qvhost/render/piano_roll.h"
#include "tools/qvhost/render/progress.h"
#include "tools/qvhost/render/wav_render.h"
#include "tools/common/command_error.h"

namespace midi1 = gmpi::midi1;

namespace {

// Time after the last event that the WAV keeps, for the notes to ring out.
constexpr double wavTailSeconds = 2.0;
// Past this a file's times are taken as broken, not as music to render.
constexpr double longestInputSeconds = 24 * 3600.0;

// When the last of these events sounds, in seconds from the start.
double lastEventSeconds(const std::vector<TimedMidi>& events) {
    double last = 0;
    for (const TimedMidi& event : events) {
        last = std::max(last, event.seconds);
    }
    return last;
}

int countNoteOns(const std::vector<TimedMidi>& events) {
    return static_cast<int>(
        std::count_if(events.begin(), events.end(), [](const TimedMidi& e) { return midi1::isNoteOn(e.bytes); }));
}

// The channel messages moved to one channel (0 to 15).
std::vector<TimedMidi> onChannel(std::vector<TimedMidi> events, int channel) {
    for (TimedMidi& event : events) {
        if (midi1::isChannelMessage(event.bytes)) {
            event.bytes[0] = midi1::withChannel(event.bytes[0], static_cast<std::uint8_t>(channel));
        }
    }
    return events;
}

MidiSong builtInSong(double bpm) {
    MidiSong song;
    song.tracks.push_back({"phrase", builtInPhrase(bpm)});
    song.tempo = TempoMap(bpm);
    song.timeSignatures = {{0, 4, 4}};
    return song;
}

// The same music on another tempo map: every event keeps its beat.
MidiSong retimed(MidiSong song, const TempoMap& tempo) {
    for (MidiTrack& track : song.tracks) {
        for (TimedMidi& event : track.events) {
            event.seconds = tempo.secondsAt(song.tempo.beatAt(event.seconds));
        }
    }
    song.tempo = tempo;
    return song;
}

// What a writer throws names no file; the user's path goes in front.
template <typename Write>
void writeTo(const PendingFile& file, Write write) {
    try {
        write(file.path());
    } catch (const std::runtime_error& error) {
        throw CommandError(file.target() + ": " + error.what());
    }
}

// The input's events with their ticks on the written file's grid: the file's
// own ticks scaled (the written resolution is a multiple of the file's), or
// where they have none, the tick of their beat.
std::vector<TimedMidi> onWrittenGrid(std::vector<TimedMidi> events, const MidiSong& song, int written) {
    const std::int64_t scale = song.ticksPerQuarter > 0 ? written / song.ticksPerQuarter : 0;
    for (TimedMidi& event : events) {
        event.tick = scale > 0 && event.tick >= 0 ? event.tick * scale
                                                  : std::llround(song.tempo.beatAt(event.seconds) * written);
    }
    return events;
}

// Whether the Mode chosen is the document's Random.
bool isRandom(const PinDescription& mode, const std::string& label) {
    const int chosen = choiceByLabel(mode, "--mode", label);
    return std::any_of(mode.choices.begin(), mode.choices.end(),
                       [&](const PinChoice& choice) { return choice.label == "Random" && choice.value == chosen; });
}

std::string titleOf(const RenderSettings& s) {
    return "mode " + s.mode + ", " + s.octaves + (s.octaves == "1" ? " octave" : " octaves") + ", rate " + s.rate +
           (s.swing > 0 ? ", swing " + std::to_string(s.swing).substr(0, 4) : "");
}

// The input: the file, or the built-in phrase, on the tempo map asked for.
MidiSong loadSong(const RenderSettings& s) {
    MidiSong song = s.in.empty() ? builtInSong(s.bpm.value_or(120)) : readMidiFile(s.in);
    if (s.bpm && !s.in.empty()) {
        song = retimed(std::move(song), TempoMap(*s.bpm));
    }
    double last = 0;
    for (const MidiTrack& track : song.tracks) {
        last = std::max(last, lastEventSeconds(track.events));
    }
    if (last > longestInputSeconds) {
        char hours[32];
        std::snprintf(hours, sizeof hours, "%.1f", last / 3600);
        throw CommandError(s.in + ": lasts " + hours + " hours; qvhost renders up to 24");
    }
    return song;
}

// The plugin's pins by their names in the document, found before anything is created.
struct Pins {
    const PinDescription& mode;
    const PinDescription& octave;
    std::int32_t clock;
    std::int32_t midiIn;
    std::int32_t midiOut;

    explicit Pins(const PluginDescription& plugin)
            : mode(plugin.pin("Mode")), octave(plugin.pin("Octave")), clock(plugin.pin("Clock").id),
              midiIn(plugin.pin("MIDI In").id), midiOut(plugin.pin("MIDI Out").id) {}
};

// What the host sends: the pins' values, the input at its samples, and the
// Clock's edges over whole bars past the last event; the render's length,
// with the last step's fall inside it. What is sent at a sample is written
// at that sample's tick: a Clock edge's, from its step, or an input event's.
struct Schedule {
    std::vector<ScheduledEvent> events;
    std::map<std::int64_t, std::int64_t> tickAtSample;
    std::int64_t length = 0;
    std::size_t bars = 0;
};

// input: on the written grid, `written` ticks a quarter.
Schedule scheduleOf(const RenderSettings& s, const MidiSong& song, const std::vector<TimedMidi>& input,
                    const Pins& pins, int written) {
    Schedule schedule;
    std::vector<ScheduledEvent>& events = schedule.events;
    events.push_back({0, pins.mode.id, false, choiceByLabel(pins.mode, "--mode", s.mode), {}});
    events.push_back({0, pins.octave.id, false, choiceByLabel(pins.octave, "--octaves", s.octaves), {}});
    std::int64_t last = 0;
    for (const TimedMidi& midi : input) {
        const std::int64_t sample = std::max<std::int64_t>(0, std::llround(midi.seconds * s.sampleRate));
        last = std::max(last, sample);
        const bool heard =
            s.channel == 0 || !midi1::isChannelMessage(midi.bytes) || midi1::channelOf(midi.bytes) == s.channel - 1;
        if (heard) {
            events.push_back({sample, pins.midiIn, true, 0, midi.bytes});
            schedule.tickAtSample.emplace(sample, midi.tick);
        }
    }

    const std::vector<double> bars =
        barStarts(song.timeSignatures, std::max(song.tempo.beatAt(static_cast<double>(last + 1) / s.sampleRate), 1e-9));
    schedule.bars = bars.size() - 1;
    schedule.length = std::llround(song.tempo.secondsAt(bars.back()) * s.sampleRate);
    const ClockSchedule clock(song.tempo, s.stepBeats, s.gate, s.swing, s.sampleRate);
    for (std::int64_t k = 0; clock.rise(k) < schedule.length; ++k) {
        events.push_back({clock.rise(k), pins.clock, false, 1, {}});
        events.push_back({clock.fall(k), pins.clock, false, 0, {}});
        schedule.tickAtSample[clock.rise(k)] = clock.riseTick(k, written);
        schedule.tickAtSample[clock.fall(k)] = clock.fallTick(k, written);
        schedule.length = std::max(schedule.length, clock.fall(k) + 1);
    }
    return schedule;
}

// MIDI Out, turned back into MIDI 1.0 on the output channel, each message at
// the tick of what made it (`written` ticks a quarter). seed: the C
// library's generator, which a module in this process draws from.
std::vector<TimedMidi> renderArpeggio(const RenderSettings& s, const ModuleFile& module, const Pins& pins,
                                      const Schedule& schedule, const TempoMap& tempo, int written, unsigned seed) {
    PluginInstance plugin(module, module.plugins().front().id);
    std::srand(seed);
    std::vector<TimedMidi> arpeggio;
    for (const RenderedOutput& output : render(plugin, schedule.events, schedule.length, {s.block, true})) {
        if (output.pinId != pins.midiOut) {
            continue;
        }
        const double seconds = static_cast<double>(output.sample) / s.sampleRate;
        const auto known = schedule.tickAtSample.find(output.sample);
        const std::int64_t tick =
            known != schedule.tickAtSample.end() ? known->second : std::llround(tempo.beatAt(seconds) * written);
        for (std::vector<std::uint8_t>& midi1 :
             toMidi1({output.bytes.data(), static_cast<std::int32_t>(output.bytes.size())})) {
            arpeggio.push_back({seconds, std::move(midi1), tick});
        }
    }
    return onChannel(std::move(arpeggio), s.outChannel - 1);
}

// Every output written beside its target first, renamed only when all succeeded.
void writeOutputs(const RenderSettings& s, const MidiSong& song, const std::vector<TimedMidi>& input,
                  const std::vector<TimedMidi>& arpeggio, double seconds, int written) {
    MidiSong output;
    output.tempo = song.tempo;
    output.timeSignatures = song.timeSignatures;
    output.ticksPerQuarter = written;
    output.tracks.push_back({"arpeggio", arpeggio});
    if (s.withInput) {
        output.tracks.push_back({"input", onChannel(input, s.inputChannel - 1)});
    }

    PendingFile midiFile(s.out);
    writeTo(midiFile, [&](const std::string& path) { writeMidiFile(path, output); });
    std::optional<PendingFile> svgFile;
    if (!s.svg.empty()) {
        svgFile.emplace(s.svg);
        writeTo(*svgFile, [&](const std::string& path) {
            std::ofstream svg(path, std::ios::binary | std::ios::trunc);
            svg << pianoRollSvg(titleOf(s), {{"input", "#4a6fa5", 0.35, input}, {"arpeggio", "#d9531e", 1.0, arpeggio}},
                                song.tempo, song.timeSignatures, seconds);
            if (!svg.flush()) {
                throw CommandError("could not write the piano roll");
            }
        });
    }
    std::optional<PendingFile> wavFile;
    if (!s.wav.empty()) {
        wavFile.emplace(s.wav);
        Progress progress;
        writeTo(*wavFile, [&](const std::string& path) {
            // The WAV ends with the music, not at the bar line after it.
            const std::vector<TimedMidi> music = output.merged();
            renderWav(path, music, lastEventSeconds(music) + wavTailSeconds, s.sampleRate, s.soundfont, s.gainDb,
                      [&](double done) { progress.update("playing the WAV", done); });
        });
    }
    midiFile.commit();
    if (svgFile) {
        svgFile->commit();
    }
    if (wavFile) {
        wavFile->commit();
    }
}

} // namespace

void renderCommand(const RenderSettings& s) {
    const MidiSong song = loadSong(s);
    const int written = writtenTicksPerQuarter(song.ticksPerQuarter);
    const std::vector<TimedMidi> input = onWrittenGrid(song.merged(), song, written);
    const ModuleFile module(s.module);
    const Pins pins(module.plugins().front());
    const Schedule schedule = scheduleOf(s, song, input, pins, written);
    // Random varies from run to run unless a seed is given.
    const unsigned seed = s.seed ? *s.seed : std::random_device{}();
    const std::vector<TimedMidi> arpeggio = renderArpeggio(s, module, pins, schedule, song.tempo, written, seed);
    const double seconds = static_cast<double>(schedule.length) / s.sampleRate;
    writeOutputs(s, song, input, arpeggio, seconds, written);
    std::printf("%d notes in, %d notes out, %zu bars (%.2f s)\n", countNoteOns(input), countNoteOns(arpeggio),
                schedule.bars, seconds);
    if (isRandom(pins.mode, s.mode) && !s.seed) {
        std::printf("Random drew from seed %u: --seed %u repeats this\n", seed, seed);
    }
}
