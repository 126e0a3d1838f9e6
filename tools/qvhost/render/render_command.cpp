#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "host/module_file.h"
#include "host/render.h"
#include "midi/midi1.h"
#include "midi/midi2_to_midi1.h"
#include "song/arpeggio_channel.h"
#include "song/clock_schedule.h"
#include "song/midi_file_reader.h"
#include "song/midi_file_writer.h"
#include "song/performance.h"
#include "song/play_out.h"
#include "song/song_error.h"
#include "tools/qvhost/lane_string.h"
#include "tools/qvhost/plugin_pins.h"
#include "tools/qvhost/render/render_command.h"
#include "tools/qvhost/render/pending_file.h"
#include "tools/qvhost/render/phrase.h"
#include "tools/qvhost/render/piano_roll.h"
#include "tools/qvhost/render/progress.h"
#include "tools/qvhost/render/wav_render.h"
#include "tools/common/command_error.h"
#include "tools/common/usage_error.h"

namespace midi1 = gmpi::midi1;

namespace {

// Time after the last event that the WAV keeps, for the notes to ring out.
constexpr double wavTailSeconds = 2.0;
// Past this a file's times are taken as broken, not as music to render.
constexpr double longestInputSeconds = 24 * 3600.0;
// General MIDI's percussion: not arpeggiated unless --channel names it.
constexpr int drumChannel = 10;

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

// The first channel, 10 aside, that no channel message of the input uses;
// 1 when the input uses all of them.
int firstFreeChannel(const std::vector<TimedMidi>& input) {
    std::array<bool, 17> used{};
    for (const TimedMidi& event : input) {
        if (midi1::isChannelMessage(event.bytes)) {
            used[midi1::channelOf(event.bytes) + 1] = true;
        }
    }
    for (int channel = 1; channel <= 16; ++channel) {
        if (!used[static_cast<std::size_t>(channel)] && channel != drumChannel) {
            return channel;
        }
    }
    return 1;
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

// The piano roll's title: the arpeggio's settings, or the plugin's name
// for another plugin; then what --set set.
std::string titleOf(const RenderSettings& s, const PluginDescription& plugin, const PluginPins& pins) {
    std::string title = plugin.name;
    if (pins.mode != nullptr && pins.octave != nullptr) {
        title = "mode " + s.modeLabel() + ", " + s.octavesLabel() + (s.octavesLabel() == "1" ? " octave" : " octaves");
    }
    if (pins.clock != nullptr) {
        title +=
            ", rate " + s.rate + (s.swingShare() > 0 ? ", swing " + std::to_string(s.swingShare()).substr(0, 4) : "");
    }
    if (s.lane) {
        title += ", lane " + *s.lane;
    }
    for (const std::string& set : s.sets) {
        title += ", " + set;
    }
    return title;
}

CommandError tooLong(const std::string& path, double seconds) {
    char hours[32];
    std::snprintf(hours, sizeof hours, "%.1f", seconds / 3600);
    return CommandError(path + ": lasts " + hours + " hours; qvhost renders up to 24");
}

// The input: the file, or the built-in phrase, on the tempo map asked for.
// On its own tempo map a file too long is refused before its events are timed.
MidiSong loadSong(const RenderSettings& s) {
    if (s.in.empty()) {
        return builtInSong(s.bpm.value_or(120));
    }
    MidiSong song;
    try {
        song = readMidiFile(s.in, s.bpm ? std::numeric_limits<double>::infinity() : longestInputSeconds);
    } catch (const SongTooLong& error) {
        throw tooLong(s.in, error.seconds());
    }
    if (s.bpm) {
        song = retimed(std::move(song), TempoMap(*s.bpm));
        double last = 0;
        for (const MidiTrack& track : song.tracks) {
            last = std::max(last, lastEventSeconds(track.events));
        }
        if (last > longestInputSeconds) {
            throw tooLong(s.in, last);
        }
    }
    return song;
}

// The tick written for what is sent at a sample: a Clock edge's, from its
// step, else the first input event's there. Both are kept in sample order
// and asked in sample order, so each answer starts where the last ended.
class TicksAtSamples {
public:
    void input(std::int64_t sample, std::int64_t tick) {
        if (inputs.empty() || inputs.back().first != sample) {
            inputs.emplace_back(sample, tick);
        }
    }
    void edge(std::int64_t sample, std::int64_t tick) { edges.emplace_back(sample, tick); }

    // samples: asked in order, never less than the last one asked.
    std::optional<std::int64_t> next(std::int64_t sample) {
        while (nextEdge < edges.size() && edges[nextEdge].first < sample) {
            ++nextEdge;
        }
        // Of two edges at one sample the later one's tick (a rise where the last fall was).
        std::size_t edge = nextEdge;
        while (edge + 1 < edges.size() && edges[edge + 1].first == sample) {
            ++edge;
        }
        if (edge < edges.size() && edges[edge].first == sample) {
            return edges[edge].second;
        }
        while (nextInput < inputs.size() && inputs[nextInput].first < sample) {
            ++nextInput;
        }
        if (nextInput < inputs.size() && inputs[nextInput].first == sample) {
            return inputs[nextInput].second;
        }
        return std::nullopt;
    }

private:
    using Entry = std::pair<std::int64_t, std::int64_t>;
    std::vector<Entry> inputs;
    std::vector<Entry> edges;
    std::size_t nextInput = 0;
    std::size_t nextEdge = 0;
};

// What the host sends, in sample order: the pins' values, the input at its
// samples, and the Clock's edges over whole bars past the last event (an
// input event before an edge at one sample); the render's length, with the
// last step's fall inside it.
struct Schedule {
    std::vector<ScheduledEvent> events;
    TicksAtSamples ticks;
    std::int64_t length = 0;
    std::size_t bars = 0;
};

// The schedule's MIDI, as the performance gives it the keys, and the
// Clock's edges, merged as they are made into room for exactly them: no
// copy, no sort. Each message carries the tick of what made it: the input
// event's own, or the step's it waited for.
class ScheduleWriter final : public PerformanceSink {
public:
    // barLines: where a plugin's Bar pin rises (for a frame), in sample order.
    ScheduleWriter(Schedule& schedule, const ClockSchedule& clock, std::int64_t steps, const PluginPins& pins,
                   int written, std::vector<std::int64_t> barLines)
            : schedule(schedule), clock(clock), steps(steps), pins(pins), written(written),
              edgeAt(steps > 0 ? clock.rise(0) : 0), barLines(std::move(barLines)) {}

    void from(std::int64_t tick) { currentTick = tick; }
    // A step the performance played keys on, past the bars: its Clock goes too.
    void coverStep(std::int64_t k) {
        if (k >= steps) {
            steps = k + 1;
            schedule.length = std::max(schedule.length, clock.fall(k) + 1);
        }
    }
    void toPlugin(std::int64_t frame, std::span<const std::uint8_t> m) noexcept override {
        edgesBefore(frame);
        schedule.events.push_back(scheduledMidi(frame, pins.midiIn, m));
        schedule.ticks.input(frame, currentTick);
        lastFrame = std::max(lastFrame, frame);
    }
    void passBy(std::int64_t, std::span<const std::uint8_t>) noexcept override {} // written as the input

    // The Clock's edges before this sample: rise(0), fall(0), rise(1), ...;
    // among them the Bar's, a bar line first at its sample.
    void edgesBefore(std::int64_t sample) {
        for (;;) {
            const bool clockDue = edge < 2 * steps && edgeAt < sample;
            const std::int64_t barAt = barEdgeAt();
            if (barAt < sample && (!clockDue || barAt <= edgeAt)) {
                schedule.events.push_back(scheduledValue(barAt, pins.bar->id, barEdge % 2 == 0 ? 1 : 0));
                ++barEdge;
                continue;
            }
            if (!clockDue) {
                return;
            }
            const bool rise = edge % 2 == 0;
            schedule.events.push_back(scheduledValue(edgeAt, pins.clock->id, rise ? 1 : 0));
            schedule.ticks.edge(edgeAt, rise ? clock.riseTick(edge / 2, written) : clock.fallTick(edge / 2, written));
            edgeAt = (edge + 1) % 2 == 0 ? clock.rise((edge + 1) / 2) : clock.fall((edge + 1) / 2);
            ++edge;
        }
    }
    std::int64_t lastFrame = 0;

private:
    Schedule& schedule;
    const ClockSchedule& clock;
    std::int64_t steps;
    const PluginPins& pins;
    int written;
    // Bar edges: the rise at a bar line, the fall a sample later.
    std::int64_t barEdgeAt() const {
        const std::size_t line = barEdge / 2;
        if (line >= barLines.size()) {
            return std::numeric_limits<std::int64_t>::max();
        }
        return barLines[line] + static_cast<std::int64_t>(barEdge % 2);
    }

    std::int64_t edge = 0;
    std::int64_t edgeAt;
    std::int64_t currentTick = -1;
    std::vector<std::int64_t> barLines;
    std::size_t barEdge = 0;
};

// Where an input event is played: its sample, never before the start.
std::int64_t sampleOf(const TimedMidi& midi, int sampleRate) {
    return std::max<std::int64_t>(0, std::llround(midi.seconds * sampleRate));
}

// The heard input through the performance the live run plays too, into the
// writer: routed by channel, with --latch held until the next chord, and with
// --start next-step (onSteps) each chord's start on the next step, or at once
// within the catch window after one.
void perform(const RenderSettings& s, const std::vector<TimedMidi>& input, const ClockSchedule& clock, bool onSteps,
             int written, ScheduleWriter& writer) {
    Performance performance({heardChannels(s.channels), s.latch, onSteps, s.catchShare}, writer);
    // The Clock's edges, rise(0), fall(0), rise(1), ...: even ones rise.
    std::int64_t edge = 0;
    const auto edgeFrame = [&](std::int64_t e) { return e % 2 == 0 ? clock.rise(e / 2) : clock.fall(e / 2); };
    const auto nextEdge = [&] {
        const std::int64_t k = edge / 2;
        if (edge % 2 == 0) {
            if (performance.holdsKeys()) {
                writer.coverStep(k); // keys wait for it: its Clock goes, past the bars too
            }
            writer.from(clock.riseTick(k, written));
            performance.stepBegins(clock.rise(k), clock.rise(k + 1) - clock.rise(k));
        } else {
            writer.from(clock.fallTick(k, written));
            performance.stepEnds(clock.fall(k));
        }
        ++edge;
    };
    std::int64_t lastSample = 0, lastTick = -1;
    for (const TimedMidi& midi : input) {
        const std::int64_t sample = sampleOf(midi, s.sampleRate);
        // A key let go on a rise's frame was let go before that step: it does
        // not make the step sound, and a key struck just after is caught.
        const bool release = midi1::isNoteOff(midi.bytes);
        while (onSteps && (edgeFrame(edge) < sample || (edgeFrame(edge) == sample && !(release && edge % 2 == 0)))) {
            nextEdge();
        }
        writer.from(midi.tick);
        performance.message(sample, midi.bytes);
        lastSample = sample;
        lastTick = midi.tick;
    }
    // The last chord, on the step after the input, and the keys it kept to that step's end.
    while (onSteps && (performance.holdsKeys() || performance.holdsReleases())) {
        nextEdge();
    }
    // The latched chord waits for the input's last event, or the step it began on.
    writer.from(writer.lastFrame > lastSample
                    ? (edge % 2 == 0 ? clock.fallTick((edge - 1) / 2, written) : clock.riseTick(edge / 2, written))
                    : lastTick);
    performance.finish(std::max(lastSample, writer.lastFrame));
}

// input: on the written grid, `written` ticks a quarter, in time order.
Schedule scheduleOf(const RenderSettings& s, const MidiSong& song, const std::vector<TimedMidi>& input,
                    const PluginDescription& plugin, const PluginPins& pins, int written) {
    std::int64_t last = 0;
    for (const TimedMidi& midi : input) {
        last = std::max(last, sampleOf(midi, s.sampleRate));
    }
    // The bars up to the last event: one that ends the piece on a bar line
    // begins no bar of its own, though the render runs to take it in.
    Schedule schedule;
    const double lastBeat = std::max(song.tempo.beatAt(static_cast<double>(last) / s.sampleRate), 1e-9);
    const std::vector<double> eventBars = barStarts(song.timeSignatures, lastBeat);
    const auto sampleAt = [&](double beat) { return std::llround(song.tempo.secondsAt(beat) * s.sampleRate); };
    // The music ends at the later of that bar line and the file's End of Track.
    const std::int64_t barsEnd = std::max(sampleAt(eventBars.back()), sampleAt(song.endBeat));
    const std::vector<double> bars =
        song.endBeat > eventBars.back() ? barStarts(song.timeSignatures, song.endBeat) : eventBars;
    std::vector<std::int64_t> barLines; // each bar's first sample, before the end
    for (const double bar : bars) {
        if (sampleAt(bar) < barsEnd) {
            barLines.push_back(sampleAt(bar));
        }
    }
    schedule.bars = barLines.size();
    schedule.length = std::max(barsEnd, last + 1);
    ClockSchedule clock(song.tempo, s.stepBeats, s.gate, s.swingShare(), s.sampleRate);
    if (s.grid == "bar") {
        clock.restartAtBars(bars);
    }
    std::int64_t steps = 0; // none for a plugin without a Clock
    while (pins.clock != nullptr && clock.rise(steps) < barsEnd) {
        schedule.length = std::max(schedule.length, clock.fall(steps) + 1);
        ++steps;
    }

    std::vector<ScheduledEvent>& events = schedule.events;
    events.reserve(2 + input.size() + 2 * static_cast<std::size_t>(steps) + 2 * barLines.size() + 128);
    for (const auto& [pin, value] : documentDefaults(plugin, pins)) {
        events.push_back(scheduledValue(0, pin, value));
    }
    if (pins.mode != nullptr) {
        events.push_back(scheduledValue(0, pins.mode->id, choiceByLabel(*pins.mode, "--mode", s.modeLabel())));
    }
    if (pins.octave != nullptr) {
        events.push_back(
            scheduledValue(0, pins.octave->id, choiceByLabel(*pins.octave, "--octaves", s.octavesLabel())));
    }
    ScheduleWriter writer(schedule, clock, steps, pins, written,
                          pins.bar != nullptr ? barLines : std::vector<std::int64_t>{});
    perform(s, input, clock, s.start == "next-step" && pins.clock != nullptr, written, writer);
    writer.edgesBefore(std::numeric_limits<std::int64_t>::max());
    return schedule;
}

// What --set asks, each value at its beat (or at the start), among the
// schedule's events: after those at its sample, which are the file's or the
// options'. Keeps the sample order.
void addSettings(std::vector<ScheduledEvent>& events, const std::vector<PinSetting>& settings, const TempoMap& tempo,
                 int sampleRate) {
    for (const PinSetting& setting : settings) {
        const std::int64_t sample =
            setting.beat ? std::llround(tempo.secondsAt(*setting.beat) * sampleRate) : std::int64_t{0};
        const auto after = std::upper_bound(events.begin(), events.end(), sample,
                                            [](std::int64_t at, const ScheduledEvent& e) { return at < e.frame; });
        events.insert(after, scheduledValue(sample, setting.pinId, setting.value));
    }
}

// MIDI Out, turned back into MIDI 1.0 (if it is not) on the output channel, each message at
// the tick of what made it (`written` ticks a quarter). seed: the C
// library's generator, which a module in this process draws from.
std::vector<TimedMidi> renderArpeggio(const RenderSettings& s, const ModuleFile& module, const PluginPins& pins,
                                      Schedule schedule, const TempoMap& tempo, int written, unsigned seed,
                                      int outChannel, const ArpeggioChannel& carried) {
    PluginInstance plugin(module, module.plugins().front().id);
    std::srand(seed);
    // The music, then the tail it may play out in; the Clock stays low there.
    const auto tailFrames = static_cast<std::int64_t>(std::ceil(s.tail * s.sampleRate));
    const std::vector<RenderedOutput> outputs =
        render(plugin, std::move(schedule.events), schedule.length + tailFrames, {s.block, true});
    std::vector<TimedMidi> arpeggio;
    arpeggio.reserve(outputs.size() + 1);
    if (s.program) {
        arpeggio.push_back(
            {0.0, midi1::makeProgramChange(static_cast<std::uint8_t>(*s.program - 1), midi1::Channel(0)), 0});
    }
    for (const RenderedOutput& output : outputs) {
        if (output.pinId != pins.midiOut) {
            continue;
        }
        const double seconds = static_cast<double>(output.sample) / s.sampleRate;
        const std::int64_t tick =
            schedule.ticks.next(output.sample).value_or(std::llround(tempo.beatAt(seconds) * written));
        if (!output.bytes.empty() && midi1::isStatus(output.bytes[0])) {
            if (carried.carries(output.bytes)) {
                arpeggio.push_back({seconds, output.bytes, tick}); // MIDI 1.0 already, as another plugin may send
            }
            continue;
        }
        const Midi1Messages midi1 = midi1Of(output.bytes.view());
        for (std::size_t i = 0; i < midi1.count; ++i) {
            if (carried.carries(midi1.messages[i].view())) {
                arpeggio.push_back({seconds, midi1.messages[i], tick});
            }
        }
    }
    return onChannel(std::move(arpeggio), outChannel - 1);
}

// Every output written beside its target first, renamed only when all succeeded.
// The arpeggio is the written file's first track, moved there.
void writeOutputs(const RenderSettings& s, const MidiSong& song, const std::vector<TimedMidi>& input,
                  std::vector<TimedMidi> arpeggio, double seconds, int written, const std::string& title) {
    MidiSong output;
    output.tempo = song.tempo;
    output.timeSignatures = song.timeSignatures;
    output.ticksPerQuarter = written;
    output.endBeat = std::max(song.endBeat, song.tempo.beatAt(seconds)); // the render's end, its tail's included
    output.tracks.push_back({"arpeggio", std::move(arpeggio)});
    if (s.withInput) {
        output.tracks.push_back({"input", s.inputChannel ? onChannel(input, *s.inputChannel - 1) : input});
    }
    const std::vector<TimedMidi>& played = output.tracks.front().events;

    PendingFile midiFile(s.out);
    writeTo(midiFile, [&](const std::string& path) { writeMidiFile(path, output); });
    std::optional<PendingFile> svgFile;
    if (!s.svg.empty()) {
        svgFile.emplace(s.svg);
        writeTo(*svgFile, [&](const std::string& path) {
            std::ofstream svg(path, std::ios::binary | std::ios::trunc);
            svg << pianoRollSvg(title, {{"input", "#4a6fa5", 0.35, input}, {"arpeggio", "#d9531e", 1.0, played}},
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
    MidiSong song = loadSong(s);
    const int written = writtenTicksPerQuarter(song.ticksPerQuarter);
    const std::vector<TimedMidi> input = onWrittenGrid(mergedEvents(std::move(song.tracks)), song, written);
    const ModuleFile module(s.module);
    const PluginDescription& plugin = module.plugins().front();
    const PluginPins pins(plugin);
    checkOptionsFit(s, plugin, pins);
    std::vector<PinSetting> settings;
    // A plugin's own Seed pin takes --seed, before any --set of it.
    if (s.seed && pins.seed != nullptr) {
        const std::vector<PinChoice>& choices = pins.seed->choices;
        const bool taken = choices.empty() || std::any_of(choices.begin(), choices.end(), [&](const PinChoice& c) {
                               return c.value >= 0 && static_cast<unsigned>(c.value) == *s.seed;
                           });
        if (!taken) {
            throw UsageError("--seed " + std::to_string(*s.seed) + ": the Seed pin of plugin \"" + plugin.id +
                             "\" takes " + choices.front().label + " to " + choices.back().label);
        }
        settings.push_back(pinSetting(plugin, pins.seed->name + "=" + std::to_string(*s.seed)));
    }
    if (s.lane) {
        for (const std::string& set : laneSets(*s.lane, plugin)) {
            settings.push_back(pinSetting(plugin, set));
        }
    }
    for (const std::string& set : s.sets) {
        settings.push_back(pinSetting(plugin, set));
    }
    Schedule schedule = scheduleOf(s, song, input, plugin, pins, written);
    addSettings(schedule.events, settings, song.tempo, s.sampleRate);
    const std::size_t bars = schedule.bars;
    const double seconds = static_cast<double>(schedule.length) / s.sampleRate;
    // Random varies from run to run unless a seed is given.
    const unsigned seed = s.seed ? *s.seed : std::random_device{}();
    const int outChannel = s.outChannel.value_or(firstFreeChannel(input));
    // The heard channels' programs, volumes and pans pile up on the arpeggio's
    // channel but for the one it plays from.
    std::array<bool, 16> programs{};
    for (const TimedMidi& event : input) {
        if (midi1::isKind(event.bytes, midi1::status::programChange)) {
            programs[midi1::channelOf(event.bytes)] = true;
        }
    }
    const ArpeggioChannel carried(sourceChannel(heardChannels(s.channels), programs), s.program.has_value());
    PlayedOut arpeggio =
        playedOut(renderArpeggio(s, module, pins, std::move(schedule), song.tempo, written, seed, outChannel, carried),
                  seconds, s.tail, song.tempo, written);
    const int notesOut = countNoteOns(arpeggio.events);
    writeOutputs(s, song, input, std::move(arpeggio.events), arpeggio.seconds, written, titleOf(s, plugin, pins));
    const int notesIn = countNoteOns(input);
    std::printf("%d %s in, %d %s out on channel %d, %zu %s (%.2f s)%s\n", notesIn, notesIn == 1 ? "note" : "notes",
                notesOut, notesOut == 1 ? "note" : "notes", outChannel, bars, bars == 1 ? "bar" : "bars",
                arpeggio.seconds, setPinsNamed(plugin, settings).c_str());
    if (s.seed && pins.seed == nullptr) {
        std::printf("--seed %u seeds only the C library's generator: plugin \"%s\" has no Seed pin\n", *s.seed,
                    plugin.id.c_str());
    }
    if (pins.mode != nullptr && isRandom(*pins.mode, s.modeLabel()) && !s.seed) {
        std::printf("Random drew from seed %u: --seed %u repeats this\n", seed, seed);
    }
}
