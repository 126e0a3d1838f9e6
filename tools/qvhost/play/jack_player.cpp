#include "tools/qvhost/play/jack_player.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <thread>

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/transport.h>

#include "tools/common/command_error.h"
#include "tools/qvhost/play/ports.h"
#include "tools/qvhost/plugin_pins.h"
#include "midi/midi1.h"
#include "midi/midi2_to_midi1.h"
#include "midi/ump.h"

namespace midi1 = gmpi::midi1;
using gmpi::midi::controller::holdPedal;

namespace {

// MIDI clock's Song Position Pointer: F2, then the position's 14 bits.
bool isSongPosition(midi1::Bytes m) { return m.size() == 3 && m[0] == 0xF2 && m[1] < 0x80 && m[2] < 0x80; }

} // namespace

// Called with true as a period begins and with false as it ends, on the thread that runs process;
// null means no hook.
void (*JackPlayer::periodHook)(bool) = nullptr;

namespace {

LiveClock::Settings atRate(LiveClock::Settings settings, int rate) {
    settings.sampleRate = rate;
    return settings;
}

// The performance of the run's keys: a chord waits for a step only where
// the plugin has a Clock.
Performance::Settings performanceOf(const PluginInstance& plugin, const JackPlayer::Settings& settings) {
    const PluginPins pins(plugin.description());
    return {settings.feeds, settings.latch, settings.startOnSteps && pins.clock != nullptr, settings.catchShare};
}

} // namespace

JackPlayer::JackPlayer(PluginInstance& plugin, const Settings& settings)
        : plugin(plugin), settings(settings), client(openClient(settings.name)),
          rate(static_cast<int>(jack_get_sample_rate(client))), driver(plugin, 4096),
          clock(atRate(settings.clock, rate), settings.steps), performance(performanceOf(plugin, settings), *this),
          carried(sourceChannel(settings.feeds, {}), false) {
    const PluginPins pins(plugin.description());
    const auto idOf = [](const PinDescription* pin) { return pin != nullptr ? pin->id : noPin; };
    clockPin = idOf(pins.clock);
    resetPin = idOf(pins.reset);
    barPin = idOf(pins.bar);
    modePin = idOf(pins.mode);
    octavePin = idOf(pins.octave);
    midiInPin = pins.midiIn;
    midiOutPin = pins.midiOut;
    liveStatus.setLatch(settings.latch);
    mode = modePin != noPin ? settings.mode : 1;
    performance.setPlaysAtOnce(mode == 0, 0); // Mode Off lets the keys through at once
    // The values set at a beat, at their frames of the run's own clock.
    for (const auto& [beat, pin, value] : settings.valuesAtBeats) {
        timed.push_back({std::llround(beat * 60.0 / settings.clock.bpm * rate), pin, value});
    }
    std::stable_sort(timed.begin(), timed.end(),
                     [](const TimedValue& a, const TimedValue& b) { return a.frame < b.frame; });
    midiIn = jack_port_register(client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    midiOut = jack_port_register(client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (midiIn == nullptr || midiOut == nullptr || jack_set_process_callback(client, processThunk, this) != 0) {
        jack_client_close(client);
        throw CommandError("could not register the client's MIDI ports");
    }
    jack_on_shutdown(client, shutdownThunk, this);
    jack_set_xrun_callback(client, xrunThunk, this);
}

JackPlayer::~JackPlayer() {
    // A server that is gone cannot be told: closing could wait on it.
    if (shutDown.load()) {
        return;
    }
    if (active) {
        jack_deactivate(client);
    }
    jack_client_close(client);
}

JackPlayer::Liveness JackPlayer::liveness() {
    constexpr std::int64_t patience = 2000; // milliseconds
    if (shutDown.load()) {
        return Liveness::Gone;
    }
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    const std::uint64_t periods = periodsRun.load();
    // A new period, the first call and a client not yet activated each restart the measurement.
    // Dropping the probe only gives up this side's reference; a question still under way keeps its
    // own.
    if (periods != periodsSeen || lastPeriodSeenAt == 0 || !active) {
        periodsSeen = periods;
        lastPeriodSeenAt = now;
        stalledMilliseconds = 0;
        probe.reset();
        return Liveness::Running;
    }
    if (now - lastPeriodSeenAt <= patience) {
        return Liveness::Running;
    }
    stalledMilliseconds = now - lastPeriodSeenAt;
    // Gone only when the server says no; a question not yet answered (the
    // server may be busy with the stalled graph) leaves the player waiting.
    if (probe && probe->done.load()) {
        if (!probe->answered.load()) {
            shutDown.store(true); // it stopped without saying so
            return Liveness::Gone;
        }
        if (now - probe->askedAt >= patience) {
            probe.reset(); // asked again every two seconds
        }
    }
    // Also reached right after an old answer was dropped above, so the next question goes out in
    // the same call.
    if (!probe) {
        probe = std::make_shared<Probe>();
        probe->askedAt = now;
        // Opening a client can block while the server is stalled, so it happens on a detached
        // thread. The captured shared pointer keeps the probe alive even if the player is
        // destroyed first.
        std::thread([question = probe] {
            jack_status_t status{};
            // JackNoStartServer matters: without it the question itself could start a server and
            // answer yes.
            jack_client_t* other = jack_client_open("qvhost-probe", JackNoStartServer, &status);
            question->answered.store(other != nullptr);
            if (other != nullptr) {
                jack_client_close(other);
            }
            // Stored after the answer, so whoever sees done set also sees the answer that belongs
            // to it.
            question->done.store(true);
        }).detach();
    }
    return Liveness::Stalled;
}

std::string JackPlayer::inputPort() const { return jack_port_name(midiIn); }
std::string JackPlayer::outputPort() const { return jack_port_name(midiOut); }

namespace {

// The names a player may have meant, for an error line: other clients'
// ports, never qvhost's own.
std::string suggestions(jack_client_t* client, const std::string& wanted, bool output) {
    std::vector<MidiPort> ports = midiPorts(client);
    const std::string own = std::string(jack_get_client_name(client)) + ":";
    std::erase_if(ports, [&](const MidiPort& port) { return port.name.rfind(own, 0) == 0; });
    std::string list;
    // The output flag tells which kind of port was wanted, seen from the other client:
    // connectInput passes true, since an output feeds our input.
    for (const std::string& name : nearPortNames(ports, wanted, output)) {
        list += (list.empty() ? "" : ", ") + name;
    }
    const char* kind = output ? "MIDI outputs" : "MIDI inputs";
    return list.empty() ? std::string("; the server has no ") + kind
                        : std::string("; ") + kind + " near it: " + list + " (qvhost ports lists them all)";
}

} // namespace

void JackPlayer::connectInput(const std::string& port) {
    // jack_connect takes the source first and the destination second, hence the swapped arguments
    // in connectOutput.
    if (jack_connect(client, port.c_str(), jack_port_name(midiIn)) != 0) {
        throw CommandError("could not connect " + port + " to " + inputPort() + suggestions(client, port, true));
    }
}

void JackPlayer::connectOutput(const std::string& port) {
    if (jack_connect(client, jack_port_name(midiOut), port.c_str()) != 0) {
        throw CommandError("could not connect " + outputPort() + " to " + port + suggestions(client, port, false));
    }
}

void JackPlayer::start() {
    if (jack_activate(client) != 0) {
        throw CommandError("the JACK server would not run the client");
    }
    // Set only after JACK accepted the client: liveness watches for stalls, and stop and the
    // destructor deactivate, only while it is true.
    active = true;
}

void JackPlayer::stop() {
    // The next period sees this, writes the note-offs and sets stopped. Deactivating at once would
    // leave notes sounding in whatever is connected.
    stopRequested.store(true);
    // A few periods at most; the server may be gone or stalled meanwhile.
    for (int wait = 0; wait < 400 && !stopped.load() && liveness() != Liveness::Gone; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (active && !shutDown.load()) {
        jack_deactivate(client);
    }
    // Keeps the destructor from deactivating a second time.
    active = false;
}

int JackPlayer::processThunk(jack_nframes_t frames, void* self) {
    return static_cast<JackPlayer*>(self)->process(frames);
}

void JackPlayer::shutdownThunk(void* self) { static_cast<JackPlayer*>(self)->shutDown.store(true); }

int JackPlayer::xrunThunk(void* self) {
    static_cast<JackPlayer*>(self)->liveStatus.countXrun();
    return 0;
}

// Runs on JACK's process thread once a period, so nothing in it may block. The input must be
// handed to the driver before the driver runs, and the output is written from that run's result.
int JackPlayer::process(jack_nframes_t frames) noexcept {
    if (periodHook != nullptr) {
        periodHook(true);
    }
    // JACK's port buffers hold for the current period only, so they are fetched anew each time.
    void* in = jack_port_get_buffer(midiIn, frames);
    void* out = jack_port_get_buffer(midiOut, frames);
    // Needed before any write, and also in periods that write nothing, or old events could be sent
    // again.
    jack_midi_clear_buffer(out);
    if (stopped.load()) {
        // Nothing more after the last period.
    } else if (stopRequested.load()) {
        // The plugin is not run in this period, so no new note can begin after the note-offs.
        endSoundingNotes(out, frames);
        stopped.store(true);
    } else {
        sendInput(in, frames, transportNow());
        writeOutput(out, driver.run(static_cast<std::int32_t>(frames)), frames);
    }
    // Only a heartbeat for liveness; no other data depends on it, so relaxed order is enough.
    periodsRun.fetch_add(1, std::memory_order_relaxed);
    if (periodHook != nullptr) {
        periodHook(false);
    }
    return 0;
}

LiveClock::Transport JackPlayer::transportNow() noexcept {
    LiveClock::Transport transport;
    if (settings.clock.source != LiveClock::Source::Transport) {
        return transport;
    }
    jack_position_t position{};
    transport.rolling = jack_transport_query(client, &position) == JackTransportRolling;
    transport.frame = position.frame;
    // The server's frame time, unwrapped: it tells lost periods from a relocation.
    const jack_nframes_t now = jack_last_frame_time(client);
    // The unsigned difference survives the wrap of JACK's 32-bit counter: from 4294967290 to 250
    // it adds 256. The first call adds nothing.
    serverClock += serverClockSeen ? static_cast<jack_nframes_t>(now - lastServerFrame) : 0;
    serverClockSeen = true;
    lastServerFrame = now;
    transport.serverFrame = serverClock;
    // Bars and beats count only when the position says they are valid, and the two divisors must
    // be positive. Otherwise the musical fields keep their defaults and sendInput shows the
    // configured tempo.
    if ((position.valid & JackPositionBBT) != 0 && position.ticks_per_beat > 0 && position.beat_type > 0) {
        const double quartersPerBeat = 4.0 / position.beat_type;
        // Bars and beats start at 1. In 6/8, bar 2 beat 4 tick 0 is (1 * 6 + 3) * 0.5 = 4.5
        // quarter notes.
        transport.beat = ((position.bar - 1) * static_cast<double>(position.beats_per_bar) + (position.beat - 1) +
                          position.tick / position.ticks_per_beat) *
                         quartersPerBeat;
        // JACK's tempo counts the meter's own beats, so 120 eighths a minute become 60 quarters.
        transport.bpm = position.beats_per_minute * quartersPerBeat;
        transport.tick = quartersPerBeat / position.ticks_per_beat;
        transport.barBeats = position.beats_per_bar * quartersPerBeat;
    }
    return transport;
}

void JackPlayer::sendInput(void* in, jack_nframes_t frames, const LiveClock::Transport& transport) noexcept {
    const bool midiClock = settings.clock.source == LiveClock::Source::Midi;
    const std::uint32_t count = jack_midi_get_event_count(in);
    // Where this period starts on the server's clock, from the first one:
    // a period the server skipped for us still moves the Clock on.
    const jack_nframes_t now = jack_last_frame_time(client);
    if (!started) {
        origin = now;
        started = true;
    }
    const auto position = static_cast<std::int64_t>(static_cast<jack_nframes_t>(now - origin));
    periodStart = position;
    throughCount = 0;
    if (midiClock || settings.steering.rate >= 0 || settings.steering.reset >= 0) {
        steerClock(in, count);
    }
    if (!pinsSent) {
        if (modePin != noPin) {
            driver.value(0, modePin, settings.mode);
        }
        if (octavePin != noPin) {
            driver.value(0, octavePin, settings.octaves);
        }
        for (const auto& [pin, value] : settings.values) {
            driver.value(0, pin, value);
            for (std::size_t i = 0; i < settings.steeredPins.size(); ++i) {
                if (settings.steeredPins[i].pinId == pin) {
                    liveStatus.setPin(i, value); // the last value given wins, as in the plugin
                }
            }
        }
        liveStatus.setMode(settings.mode);
        liveStatus.setOctave(settings.octaves);
        pinsSent = true;
    }
    if (settings.clock.source == LiveClock::Source::Internal) {
        liveStatus.setTempo(settings.clock.bpm);
    } else if (settings.clock.source == LiveClock::Source::Transport) {
        liveStatus.setTempo(transport.rolling ? transport.bpm.value_or(settings.clock.bpm) : 0);
        liveStatus.setClockState(transport.rolling ? LiveStatus::ClockState::Rolling : LiveStatus::ClockState::Stopped);
    }
    const std::size_t edgeCount = clock.period(position, static_cast<std::int32_t>(frames), transport, edges, maxEdges);
    if (midiClock) {
        liveStatus.setClockState(clock.waitingForStart() ? LiveStatus::ClockState::WaitingForStart
                                                         : LiveStatus::ClockState::Rolling);
    }
    sendPeriod(in, count, frames, edgeCount);
}

// What moves the Clock, in the order it came: MIDI clock, the rate, Reset.
void JackPlayer::steerClock(void* in, std::uint32_t count) noexcept {
    const bool midiClock = settings.clock.source == LiveClock::Source::Midi;
    for (std::uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, in, i) != 0) {
            continue;
        }
        const midi1::Bytes m{event.buffer, event.size};
        if (midi1::isControlChange(m) && midi1::controllerOf(m) == settings.steering.rate) {
            const std::size_t index = midi1::controllerValueOf(m) * settings.steps.size() / 128;
            clock.changeStep(index, static_cast<std::int32_t>(event.time));
            liveStatus.setRate(static_cast<int>(index));
        } else if (midi1::isControlChange(m) && midi1::controllerOf(m) == settings.steering.reset) {
            if (resetValue < 64 && midi1::controllerValueOf(m) >= 64) {
                clock.resetOnNextStep(); // on the grid: never a note between steps
            }
            resetValue = midi1::controllerValueOf(m);
        }
        if (midiClock && isSongPosition(m)) {
            clock.songPosition(m[1] | m[2] << 7, static_cast<std::int32_t>(event.time));
            if (settings.clockThrough) {
                keepForOutput(event.time, m);
            }
        }
        if (midiClock && midi1::isRealTime(m)) {
            clock.midiClock(event.buffer[0], static_cast<std::int32_t>(event.time));
            if (event.buffer[0] == midi1::status::timingClock) {
                measureClock(periodStart + event.time);
            }
            if (settings.clockThrough) {
                keepForOutput(event.time, m);
            }
        }
    }
}

// The period's MIDI and edges, merged by frame; at a frame the edges first,
// so that a chord struck on a step's frame goes with that step, but a key
// let go there before the rise: it was let go before that step.
void JackPlayer::sendPeriod(void* in, std::uint32_t count, std::uint32_t frames, std::size_t edgeCount) noexcept {
    const bool midiClock = settings.clock.source == LiveClock::Source::Midi;
    std::size_t edge = 0;
    for (std::uint32_t i = 0; i <= count; ++i) {
        jack_midi_event_t event{};
        const bool haveEvent = i < count && jack_midi_event_get(&event, in, i) == 0;
        const auto until = haveEvent ? static_cast<std::int32_t>(event.time) : static_cast<std::int32_t>(frames);
        const bool release = haveEvent && midi1::isNoteOff(midi1::Bytes{event.buffer, event.size});
        const auto comesFirst = [&](const LiveClock::Edge& e) {
            return !haveEvent || e.frame < until ||
                   (e.frame == until &&
                    !(release && (e.kind == LiveClock::Edge::ClockHigh || e.kind == LiveClock::Edge::BarHigh)));
        };
        for (; edge < edgeCount && comesFirst(edges[edge]); ++edge) {
            const LiveClock::Edge& e = edges[edge];
            sendSettingsThrough(e.frame);
            const bool clockEdge = e.kind == LiveClock::Edge::ClockHigh || e.kind == LiveClock::Edge::ClockLow;
            const bool barEdge = e.kind == LiveClock::Edge::BarHigh || e.kind == LiveClock::Edge::BarLow;
            const bool high = e.kind == LiveClock::Edge::ClockHigh || e.kind == LiveClock::Edge::ResetHigh ||
                              e.kind == LiveClock::Edge::BarHigh;
            if (const std::int32_t pin = clockEdge ? clockPin : (barEdge ? barPin : resetPin); pin != noPin) {
                driver.value(e.frame, pin, high ? 1 : 0);
            }
            if (e.kind == LiveClock::Edge::ClockHigh) {
                // The chord that waited for this step, with it; a step as long as the last one, or as
                // the rate says at first, for the catch window.
                const std::int64_t at = periodStart + e.frame;
                const std::int64_t length =
                    lastRise >= 0 && at > lastRise
                        ? at - lastRise
                        : std::llround(settings.clock.stepBeats * 60.0 / settings.clock.bpm * rate);
                performance.stepBegins(at, length);
                lastRise = at;
                liveStatus.setStep(++steps);
            } else if (e.kind == LiveClock::Edge::ClockLow) {
                performance.stepEnds(periodStart + e.frame); // the keys released before the step end
            } else if (e.kind == LiveClock::Edge::ResetHigh) {
                steps = 0;
            }
        }
        sendSettingsThrough(haveEvent ? until : static_cast<std::int32_t>(frames) - 1);
        const midi1::Bytes m{event.buffer, event.size};
        if (haveEvent && event.size > 0 && !(midiClock && (midi1::isRealTime(m) || isSongPosition(m)))) {
            sendMidi(static_cast<std::int32_t>(event.time), event.buffer, event.size);
        }
    }
}

// The --set values due at or before this frame of the period, in their order.
void JackPlayer::sendSettingsThrough(std::int32_t frame) noexcept {
    // nextTimed only moves forward, so a value is sent once.
    for (; nextTimed < timed.size() && timed[nextTimed].frame <= periodStart + frame; ++nextTimed) {
        const TimedValue& due = timed[nextTimed];
        // A value that fell due in periods the server skipped has a negative offset and is sent at
        // frame 0.
        driver.value(static_cast<std::int32_t>(std::max<std::int64_t>(due.frame - periodStart, 0)), due.pin, due.value);
    }
}

// A MIDI clock's tempo, from the frames between its messages, smoothed.
void JackPlayer::measureClock(std::int64_t frame) noexcept {
    // A negative last frame means no tick came before; a second tick at the same frame would give
    // an interval of zero.
    if (lastClockFrame >= 0 && frame > lastClockFrame) {
        const auto interval = static_cast<double>(frame - lastClockFrame);
        // The first interval is taken whole, later ones by a tenth: an average of 1000 frames
        // followed by 1100 becomes 1010.
        clockInterval = clockInterval > 0 ? 0.9 * clockInterval + 0.1 * interval : interval;
        // MIDI clock has 24 ticks to a quarter note, so 1000 frames at 48000 Hz give 60 * 48000 /
        // 24000 = 120 bpm.
        liveStatus.setTempo(60.0 * rate / (24 * clockInterval));
    }
    lastClockFrame = frame;
}

void JackPlayer::releaseKept() noexcept {
    for (int note = 0; note < 128; ++note) {
        // A pitch whose key is down again stays lit and only loses its kept mark, so its next
        // release is judged afresh.
        if (pitchKept[note] && !pitchDown[note]) {
            liveStatus.setHeld(note, false);
        }
        pitchKept[note] = false;
    }
}

// As the plugin keeps notes: by pitch, whatever the channel; a released key
// stays while the pedal is down, and a key pressed when none is down begins
// a new chord. A latched chord's keys are down to the plugin until the
// performance sends their note-offs.
void JackPlayer::trackHeld(std::span<const std::uint8_t> m) noexcept {
    if (midi1::isControlChange(m) && midi1::controllerOf(m) == holdPedal) {
        pedal = midi1::controllerValueOf(m) >= 64;
        if (!pedal) {
            releaseKept();
        }
        return;
    }
    if (!midi1::isNoteOn(m) && !midi1::isNoteOff(m)) {
        return;
    }
    const std::uint8_t note = midi1::noteOf(m);
    if (midi1::isNoteOn(m)) {
        if (pitchesDown == 0 && pedal) {
            releaseKept();
        }
        if (!pitchDown[note]) {
            pitchDown[note] = true;
            ++pitchesDown;
        }
        liveStatus.setHeld(note, true);
    } else if (pitchDown[note]) {
        pitchDown[note] = false;
        --pitchesDown;
        if (pedal) {
            pitchKept[note] = true;
        } else {
            liveStatus.setHeld(note, false);
        }
    }
}

// A controller that steers the run, at its frame; false for any other message.
bool JackPlayer::steer(std::int32_t frame, std::span<const std::uint8_t> m) noexcept {
    if (!midi1::isControlChange(m)) {
        return false;
    }
    const int controller = midi1::controllerOf(m);
    const std::uint8_t value = midi1::controllerValueOf(m);
    const Steering& s = settings.steering;
    if (controller == s.mode && modePin != noPin && !settings.modeValues.empty()) {
        mode = settings.modeValues[value * settings.modeValues.size() / 128];
        driver.value(frame, modePin, mode);
        liveStatus.setMode(mode);
        // Mode Off lets the keys through at once, and clears the latched chord.
        performance.setPlaysAtOnce(mode == 0, periodStart + frame);
    } else if (controller == s.octaves && octavePin != noPin && !settings.octaveValues.empty()) {
        const int octaves = settings.octaveValues[value * settings.octaveValues.size() / 128];
        driver.value(frame, octavePin, octaves);
        liveStatus.setOctave(octaves);
    } else if (controller == s.latch) {
        if (latchValue < 64 && value >= 64) {
            performance.setLatch(!performance.latch(), periodStart + frame);
            liveStatus.setLatch(performance.latch());
        }
        latchValue = value;
    } else if (controller != s.rate && controller != s.reset) {
        for (std::size_t i = 0; i < settings.steeredPins.size(); ++i) {
            const SteeredPin& pin = settings.steeredPins[i];
            if (controller == pin.controller) {
                const int chosen =
                    pin.values.empty() ? (value >= 64 ? 1 : 0) : pin.values[value * pin.values.size() / 128];
                driver.value(frame, pin.pinId, chosen);
                liveStatus.setPin(i, chosen);
                return true;
            }
        }
        return false; // the rate and Reset went to the clock before its edges were made
    }
    return true;
}

void JackPlayer::sendMidi(std::int32_t frame, const std::uint8_t* bytes, std::size_t size) noexcept {
    const midi1::Bytes m{bytes, size};
    if (!steer(frame, m)) {
        performance.message(periodStart + frame, m);
    }
}

void JackPlayer::toPlugin(std::int64_t frame, std::span<const std::uint8_t> m) noexcept {
    trackHeld(m);
    driver.midi(static_cast<std::int32_t>(frame - periodStart), midiInPin, m);
}

void JackPlayer::passBy(std::int64_t frame, std::span<const std::uint8_t> m) noexcept {
    keepForOutput(static_cast<std::uint32_t>(frame - periodStart), m);
}

// A message that passes the plugin by, kept in frame order for the output
// (after those at its frame; a full buffer drops it). The clock's messages
// come in before the period's others, so each is put in its place.
void JackPlayer::keepForOutput(std::uint32_t frame, std::span<const std::uint8_t> message) noexcept {
    if (throughCount == maxThrough || message.empty() || message.size() > 3) {
        return;
    }
    std::size_t at = throughCount++;
    for (; at > 0 && through[at - 1].frame > frame; --at) {
        through[at] = through[at - 1];
    }
    Through& kept = through[at];
    kept.frame = frame;
    kept.size = static_cast<std::uint8_t>(message.size());
    std::copy(message.begin(), message.end(), kept.bytes);
}

void JackPlayer::write(void* out, jack_nframes_t frame, std::span<const std::uint8_t> m) noexcept {
    switch (output.follow(m).change) {
    case gmpi::midi::NoteTracker::Change::noteOn:
    case gmpi::midi::NoteTracker::Change::secondNoteOn: liveStatus.setSounding(midi1::noteOf(m)); break;
    case gmpi::midi::NoteTracker::Change::noteOff:
    case gmpi::midi::NoteTracker::Change::strayNoteOff: liveStatus.setSounding(-1); break;
    default: break;
    }
    jack_midi_event_write(out, frame, m.data(), m.size());
}

void JackPlayer::writeOutput(void* out, const OutputBuffer& outputs, jack_nframes_t frames) noexcept {
    jack_nframes_t written = 0;
    std::size_t passed = 0;
    // What passes the plugin by, merged by frame: at a frame, before the plugin's.
    const auto throughUntil = [&](jack_nframes_t frame) {
        for (; passed < throughCount && through[passed].frame <= frame; ++passed) {
            const jack_nframes_t at = std::max(through[passed].frame, written);
            write(out, at, {through[passed].bytes, through[passed].size});
            written = at;
        }
    };
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const OutputBuffer::Output output = outputs[i];
        if (output.pinId != midiOutPin) {
            continue;
        }
        // MIDI 1.0 as it is, as another plugin may send; packets taken down to it.
        const bool asIs = !output.bytes.empty() && midi1::isStatus(output.bytes[0]);
        const Midi1Messages messages =
            asIs ? Midi1Messages{} : midi1Of({output.bytes.data(), static_cast<std::int32_t>(output.bytes.size())});
        const auto frame =
            std::clamp<jack_nframes_t>(static_cast<jack_nframes_t>(std::max(output.timestamp, 0)), written, frames - 1);
        throughUntil(frame);
        for (std::size_t k = 0; k < (asIs ? 1 : messages.count); ++k) {
            const midi1::Bytes m = asIs ? midi1::Bytes(output.bytes) : messages.messages[k].view();
            if (settings.outChannel >= 0 && !carried.carries(m)) {
                continue;
            }
            if (settings.outChannel >= 0 && midi1::isChannelMessage(m) && m.size() <= 3) {
                std::uint8_t moved[3] = {};
                std::copy(m.begin(), m.end(), moved);
                moved[0] = midi1::withChannel(m[0], static_cast<std::uint8_t>(settings.outChannel));
                write(out, frame, {moved, m.size()});
            } else {
                write(out, frame, m);
            }
        }
        written = frame;
    }
    throughUntil(frames);
}

void JackPlayer::endSoundingNotes(void* out, jack_nframes_t) noexcept {
    // The velocity the arpeggio's own note-offs (0x7FFF) have in MIDI 1.0, so
    // that the last note-offs are like every other.
    constexpr std::uint8_t offVelocity = 0x7FFF >> 9;
    output.forEachSounding([&](std::uint8_t note, gmpi::midi::Channel channel, gmpi::midi::Group) {
        const midi1::Message off = midi1::makeNoteOff(note, offVelocity, channel);
        jack_midi_event_write(out, 0, off.bytes.data(), off.size);
    });
    output.forEachPedalDown([&](gmpi::midi::Channel channel, gmpi::midi::Group) {
        const midi1::Message up = midi1::makeControlChange(holdPedal, 0, channel);
        jack_midi_event_write(out, 0, up.bytes.data(), up.size);
    });
    output.clear();
}
