#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "host/block_driver.h"
#include "host/plugin_instance.h"
#include "midi/note_tracker.h"
#include "song/arpeggio_channel.h"
#include "song/performance.h"
#include "tools/qvhost/play/live_clock.h"
#include "tools/qvhost/play/live_status.h"
#include "tools/qvhost/play/steering.h"
#include "tools/common/command_error.h"

struct _jack_client;
struct _jack_port;

// The module live on a JACK server: a client with one MIDI input and one
// MIDI output. Each period is one block: the input's MIDI and the Clock's
// edges at their frames in, MIDI Out written at the frames the plugin
// stamped, in the same period. The player's keys reach the plugin through
// the performance that render plays them through too (routing, latch,
// next-step start); this class keeps JACK, the clock, the steering and the
// status line. The process callback allocates nothing, takes no lock and
// does no I/O.
class JackPlayer : private PerformanceSink {
public:
    struct Settings {
        std::string name = "qvhost";
        LiveClock::Settings clock;
        int mode = 1;              // the Mode pin's value
        int octaves = 0;           // the Octave pin's value
        bool clockThrough = false; // MIDI clock: its messages passed on to MIDI Out
        // The arpeggio plays on after the keys are released; a chord pressed
        // when no key is down replaces it.
        bool latch = false;
        Steering steering;                   // resolved: mode, octaves and latch as play's own
        std::vector<SteeredPin> steeredPins; // the other input pins a controller steers
        std::vector<int> modeValues;         // Mode's choices, in order
        std::vector<int> octaveValues;       // Octave's
        std::vector<double> steps;           // the rates, in quarter notes, slowest first
        // Other input pins' values (--set), pin and value, sent with Mode's.
        std::vector<std::pair<std::int32_t, std::int32_t>> values;
        // And those set at a beat of the internal clock: beat, pin, value.
        std::vector<std::tuple<double, std::int32_t, std::int32_t>> valuesAtBeats;
        // The input channels (0 to 15) that feed the plugin; the others'
        // messages pass through to MIDI Out as they came.
        std::array<bool, 16> feeds = {true, true, true, true, true, true, true, true,
                                      true, true, true, true, true, true, true, true};
        int outChannel = -1; // the plugin's channel messages moved to it (0 to 15); -1: as they come
        // A chord begun while no key is down starts on the next step (--start next-step),
        // or at once within this share of a step after its rise (--catch).
        bool startOnSteps = true;
        double catchShare = 0.25;
    };

    // Throws CommandError with one clear line when no server answers or the
    // client cannot be made, or the plugin has no MIDI input or output. The
    // pins are the plugin's by the document; the arpeggiator's are used
    // where the plugin has them.
    JackPlayer(PluginInstance& plugin, const Settings& settings);
    ~JackPlayer();
    JackPlayer(const JackPlayer&) = delete;
    JackPlayer& operator=(const JackPlayer&) = delete;

    int sampleRate() const { return rate; }
    std::string inputPort() const;
    std::string outputPort() const;
    // Connects a port of another client to the input, or the output to one.
    void connectInput(const std::string& port);
    void connectOutput(const std::string& port);

    void start();
    // Ends every note the plugin left sounding in the next period, then
    // stops processing. Returns once that period has run, or the server is gone.
    void stop();

    // Running while periods come. When none has run for two seconds the
    // server is asked whether it is there: Stalled while it answers, or has
    // not answered yet (a client before this one may hold the graph up);
    // Gone when it refuses, or when it said it stops.
    enum class Liveness { Running, Stalled, Gone };
    Liveness liveness();
    // Milliseconds without a period, while Stalled.
    std::int64_t stalledFor() const { return stalledMilliseconds; }
    // What the run shows a player, as the process callback last left it.
    const LiveStatus& status() const { return liveStatus; }

    // Called by the process thread around each period; tests count
    // allocations through it.
    static void (*periodHook)(bool begins);

private:
    static int processThunk(std::uint32_t frames, void* self);
    static void shutdownThunk(void* self);
    static int xrunThunk(void* self);
    int process(std::uint32_t frames) noexcept;
    LiveClock::Transport transportNow() noexcept;
    // The period's MIDI and the Clock's edges to the block driver: the
    // controllers and clock messages that steer the Clock first, then the
    // MIDI and the edges merged by frame.
    void sendInput(void* in, std::uint32_t frames, const LiveClock::Transport& transport) noexcept;
    void steerClock(void* in, std::uint32_t count) noexcept;
    void sendPeriod(void* in, std::uint32_t count, std::uint32_t frames, std::size_t edgeCount) noexcept;
    // MIDI Out at the frames the plugin stamped, in order.
    void writeOutput(void* out, const OutputBuffer& outputs, std::uint32_t frames) noexcept;
    // The input's MIDI: what steers the run, else to the performance.
    void sendMidi(std::int32_t frame, const std::uint8_t* bytes, std::size_t size) noexcept;
    // What the performance gives: to the plugin, or past it to MIDI Out.
    void toPlugin(std::int64_t frame, std::span<const std::uint8_t> message) noexcept override;
    void passBy(std::int64_t frame, std::span<const std::uint8_t> message) noexcept override;
    // The pitches the arpeggio holds, for the status: the keys it was given
    // (a latched chord's among them), and those the pedal keeps.
    void trackHeld(std::span<const std::uint8_t> message) noexcept;
    void releaseKept() noexcept;
    void measureClock(std::int64_t frame) noexcept;
    bool steer(std::int32_t frame, std::span<const std::uint8_t> message) noexcept;
    void endSoundingNotes(void* out, std::uint32_t frames) noexcept;
    // A message for MIDI Out that passes the plugin by, at its frame of the period.
    void keepForOutput(std::uint32_t frame, std::span<const std::uint8_t> message) noexcept;
    void sendSettingsThrough(std::int32_t frame) noexcept;
    // Writes one message and follows the notes and pedals it leaves down.
    void write(void* out, std::uint32_t frame, std::span<const std::uint8_t> message) noexcept;

    // In this order: the client tells the rate that the clock needs.
    PluginInstance& plugin;
    Settings settings;
    _jack_client* client;
    int rate;
    BlockDriver driver;
    LiveClock clock;
    _jack_port* midiIn = nullptr;
    _jack_port* midiOut = nullptr;
    // The plugin's pins, noPin for those it lacks (all but MIDI In and Out).
    static constexpr std::int32_t noPin = -1;
    std::int32_t clockPin = noPin;
    std::int32_t resetPin = noPin;
    std::int32_t barPin = noPin;
    std::int32_t modePin = noPin;
    std::int32_t octavePin = noPin;
    std::int32_t midiInPin = noPin;
    std::int32_t midiOutPin = noPin;
    static constexpr std::size_t maxEdges = 512;
    LiveClock::Edge edges[maxEdges];
    // The period's messages that pass the plugin by (clock messages passed
    // on, channels it is not fed), to write at their frames.
    struct Through {
        std::uint32_t frame;
        std::uint8_t bytes[3];
        std::uint8_t size;
    };
    static constexpr std::size_t maxThrough = 1024;
    Through through[maxThrough];
    std::size_t throughCount = 0;
    std::uint32_t origin = 0;     // the server's frame time of the first period
    std::int64_t serverClock = 0; // the server's frame time, unwrapped
    std::uint32_t lastServerFrame = 0;
    bool serverClockSeen = false;
    bool started = false;
    bool pinsSent = false;
    gmpi::midi::NoteTracker output; // the notes and pedals MIDI Out left sounding, for the stop
    Performance performance;
    // Moved to --out-channel, the fed channels' programs, volumes and pans
    // would pile up there: only the lowest fed channel's go.
    ArpeggioChannel carried;
    int mode = 1; // the Mode pin's value, as sent
    // --set at a beat: frames from the first period, in order; made before the client runs.
    struct TimedValue {
        std::int64_t frame;
        std::int32_t pin;
        std::int32_t value;
    };
    std::vector<TimedValue> timed;
    std::size_t nextTimed = 0;
    std::uint8_t latchValue = 0; // of the latch controller, to see it rise
    // Steering.
    std::uint8_t resetValue = 0; // of the Reset controller, to see it rise
    // For the status.
    LiveStatus liveStatus;
    bool pitchDown[128] = {};
    bool pitchKept[128] = {};
    int pitchesDown = 0;
    bool pedal = false;
    std::int64_t periodStart = 0;     // absolute frame of the period being processed
    std::int64_t lastClockFrame = -1; // MIDI clock: the last clock message's absolute frame
    std::int64_t lastRise = -1;       // the Clock's last rise, absolute: a step's length for the catch window
    int steps = 0;                    // the Clock's rises since the start or the last Reset, for the status line
    double clockInterval = 0;         // frames between clocks, smoothed
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> stopped{false};
    std::atomic<bool> shutDown{false};
    std::atomic<std::uint64_t> periodsRun{0};
    std::uint64_t periodsSeen = 0;
    std::int64_t lastPeriodSeenAt = 0; // steady clock, in milliseconds
    std::int64_t stalledMilliseconds = 0;
    // The answer of the last question to the server, asked on a thread of
    // its own: a server that hangs must not hang the player.
    struct Probe {
        std::atomic<bool> done{false};
        std::atomic<bool> answered{false};
        std::int64_t askedAt = 0;
    };
    std::shared_ptr<Probe> probe;
    bool active = false;
};
