#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "song/clock_schedule.h"

// The Clock and Reset edges of a live run, a period at a time, from one of
// three sources: the run's own tempo, JACK transport, or MIDI clock. Edges
// come in frame order, each at most once, computed from where the run or
// the transport stands, never by adding up step lengths. Nothing here
// allocates after construction.
class LiveClock {
public:
    enum class Source { Internal, Transport, Midi };

    struct Edge {
        enum Kind { ClockHigh, ClockLow, ResetHigh, ResetLow, BarHigh, BarLow } kind;
        std::int32_t frame; // within the period
    };

    struct Settings {
        Source source = Source::Internal;
        double bpm = 120;
        double stepBeats = 0.25;
        double gate = 0.5;
        double swing = 0;
        int sampleRate = 48000;
        // Steps counted again from every bar line, bars this long (a timebase
        // master's own length wins); 0: counted from the start alone.
        double barBeats = 0;
        // With bars: BarHigh on the frame of each bar's first rise (before
        // it), BarLow at that step's fall, for a plugin's Bar pin.
        bool barEdges = false;
    };

    // Where the transport stands at the start of a period.
    struct Transport {
        bool rolling = false;
        std::int64_t frame = 0;
        std::optional<double> beat; // in quarter notes, when a timebase master says
        std::optional<double> bpm;  // quarter notes a minute, likewise
        // The server's own frame time then, when known: a transport that moved
        // on by as much as the server did only lost periods (an xrun), and is
        // no relocation.
        std::optional<std::int64_t> serverFrame;
        // The master's tick, in quarter notes: its beat is whole ticks, so
        // it may lag what is counted by up to one, and by no more.
        std::optional<double> tick;
        std::optional<double> barBeats; // the master's bar, in quarter notes
    };

    // steps: the steps (in quarter notes) that changeStep may choose from.
    explicit LiveClock(const Settings& settings, const std::vector<double>& steps = {});

    // The edges of the period [start, start + frames), start counted from
    // the first period. `transport` is read for Source::Transport.
    // Returns how many were written to out (at most capacity).
    std::size_t period(std::int64_t start, std::int32_t frames, const Transport& transport, Edge* out,
                       std::size_t capacity) noexcept;

    // A MIDI real-time message at a frame of the current period, for
    // Source::Midi: clock (F8), Start (FA), Continue (FB), Stop (FC). The
    // edges it makes come out of the next call of period(). Clocks that
    // come before any Start, Continue or Stop start the run as a Start
    // would: the Start was sent before this run began.
    void midiClock(std::uint8_t status, std::int32_t frame) noexcept;
    // Song Position Pointer: the position, in sixteenths, that the next
    // clock (after a Continue) stands at; a sounding note ends at the frame.
    void songPosition(int sixteenths, std::int32_t frame) noexcept;
    // MIDI clock: true while no Start, Continue or first clocks have set it running.
    bool waitingForStart() const noexcept { return settings.source == Source::Midi && !running; }

    // Another step, steps[index], from a frame of the coming period on (for
    // Source::Midi, from the clock messages given after it): a sounding note
    // ends there, and the steps go on on the new grid of the same beats.
    void changeStep(std::size_t index, std::int32_t frame) noexcept;

    // A Reset at a frame of the coming period: high there, low a frame
    // later (in the next period when that is past this one).
    void resetAt(std::int32_t frame) noexcept;
    // A Reset a player asks for: on the next step, at the frame of its rise
    // (just before it), so that the pattern starts again on the grid and no
    // note plays between steps.
    void resetOnNextStep() noexcept { resetWaiting = true; }

private:
    struct Writer {
        Edge* out;
        std::size_t capacity;
        std::size_t count = 0;
        void add(Edge::Kind kind, std::int32_t frame) {
            if (count < capacity) {
                out[count++] = {kind, frame};
            }
        }
    };

    void internalPeriod(std::int64_t start, std::int32_t from, std::int32_t until, Writer& writer);
    // A step's rise, or a fall, with the Bar's edge where the step begins a bar.
    void addRise(std::int64_t step, std::int32_t frame, Writer& writer);
    void addFall(std::int32_t frame, Writer& writer);
    void transportPeriod(std::int32_t frames, const Transport& transport, Writer& writer);
    // Whether the transport started or was moved since the last period, lost periods aside.
    bool relocated(const Transport& transport) const;
    // Where the transport stands, in quarter notes: its frame on the tempo,
    // or a timebase master's beat, counted on in frames from where it was taken.
    double transportBeat(const Transport& transport, double bpm, bool moved);
    // The steps between beats from and to; frames counted from beat origin.
    void stepsInBeats(double origin, double from, double to, double framesPerBeat, std::int32_t frames, Writer& writer);
    void switchStep(std::size_t index, std::int64_t position, std::int32_t frame, Writer* writer);
    void addPending(Edge::Kind kind, std::int32_t frame) noexcept;
    // The waiting Reset, put before the period's first rise, if it has one.
    void placeWaitingReset(std::int32_t frames, Writer& writer) noexcept;

    Settings settings;
    std::vector<ClockSchedule> schedules; // the first the settings' step, then the choices
    const ClockSchedule* schedule;
    struct StepChange {
        std::int32_t frame;
        std::size_t index;
    };
    static constexpr std::size_t maxChanges = 32;
    StepChange changes[maxChanges];
    std::size_t changeCount = 0;
    std::int64_t nextRise = 0; // internal: the step whose rise comes next
    std::int64_t nextFall = 0;
    bool clockHigh = false;
    bool barHigh = false;
    bool resetWaiting = false;

    // Transport.
    bool wasRolling = false;
    std::int64_t expectedFrame = 0;
    std::int64_t lastPeriodStart = 0; // the transport's frame the last period began at
    std::int64_t expectedServerFrame = 0;
    std::int64_t anchorFrame = 0; // where a master's beat was last taken
    double anchorBeat = 0;
    double anchorBpm = 0;
    double barBeats = 0; // what the schedules count their bars by

    // Edges made between periods (MIDI clock, Resets), replayed by period().
    static constexpr std::size_t maxPending = 256;
    Edge pending[maxPending];
    std::size_t pendingCount = 0;
    bool running = false;
    bool toldWhere = false;         // a Start, Continue or Stop has come
    std::int64_t ticks = 0;         // clock messages since Start
    std::int64_t midiStep = 0;      // the step whose rise comes next
    std::optional<double> fallTick; // when the high step ends, in ticks
};
