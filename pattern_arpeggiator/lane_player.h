#pragma once

#include <array>
#include <cstdint>

#include "framework/mp_control_pin.h"
#include "pattern_arpeggiator/pattern_pins.h"
#include "pattern_arpeggiator/voices.h"

// The rhythm lane as the Clock plays it: the Clock's period, the lane's
// place and the steps since the last bar line or Reset (whose every second
// one swings), the bar lines (where Lane Restart starts the lane again), and
// the strikes of a step still to come (a ratchet's later parts, a swung start).
// Beside the rhythm lane run the four value lanes (velocity, chance, offset,
// length), each with a length and a place of its own, moving on with every
// rise and started again wherever the rhythm lane is.
// It says when each strike comes and how its notes end; which notes they
// are is the plugin's. It reads the lane's pins as they stand.
class LanePlayer {
public:
    // How a struck note ends.
    struct Ending {
        Voices::Until until = Voices::Until::ClockFall;
        std::int64_t length = 0;    // with Until::Frame
        std::int64_t fallDelay = 0; // with Until::ClockFall
    };
    // What the value lanes give a step.
    struct StepValues {
        int velocity = 0; // 0: the step's own; else a MIDI 1.0 velocity
        int chance = 100; // in percent
        int offset = 0;   // semitones
        int length = 0;   // 0: the Gate pin's share; else Gate's choice length - 1
    };
    struct Strike {
        std::int64_t frame = 0;
        Ending ending;
        bool accent = false;
        bool repeat = false; // strikes the previous strike's notes again
        int velocity = 0;    // the step's, as StepValues
        int offset = 0;
    };
    // What a Clock rise plays: the lane's step, its notes `delay` frames later.
    struct Step {
        StepKind kind;
        std::int64_t delay;
        StepValues values;
    };

    struct Pins {
        const IntInPin& gate;
        const IntInPin& swing;
        const IntInPin& steps;
        const std::array<IntInPin, laneLength>& step;
        const IntInPin& ratchet;
        const IntInPin& laneRestart;
        // By ValueLane: each lane's steps and its length. Pointers: members
        // declared after the lane, whose addresses alone it takes at first.
        const std::array<std::array<IntInPin, laneLength>, valueLaneCount>* values;
        const std::array<IntInPin, valueLaneCount>* valueSteps;
    };

    explicit LanePlayer(Pins pins) : pins(pins) {}

    // A rise at frame: the period since the last one, the strikes of the
    // last step still to come dropped (the Clock came sooner), the lane moved on.
    Step rise(std::int64_t frame) noexcept;
    void fall(std::int64_t frame) noexcept { lastFall = frame; }
    // The lane's next step without a rise (Reset while the Clock is high).
    StepKind advance() noexcept;
    // Back to the lane's start: Reset, or a first key with Retrigger.
    void restart() noexcept;
    // Reset: the bars count again from the next bar line.
    void forgetBars() noexcept;
    // After Steps (or a value lane's length) changed: each place stays inside its lane.
    void stepsChanged() noexcept;
    // A bar line: the next step (one rising on this frame included) is the
    // bar's first, unswung, and where Lane Restart says, the lane's first.
    void barLine() noexcept { barAhead = true; }

    // A step at `origin` of `count` equal parts from its start `delay`
    // later: each part due by `now` goes to strike at once, the rest wait.
    template <typename Strikes>
    void schedule(std::int64_t origin, std::int64_t delay, int count, bool accent, std::int64_t now,
                  Strikes strike) noexcept;
    bool hasPending() const noexcept { return pendingCount > 0; }
    std::int64_t nextPendingFrame() const noexcept {
        return pendingCount > 0 ? pending[static_cast<std::size_t>(pendingFirst)].frame : Voices::never;
    }
    Strike takePending() noexcept;
    void dropPending() noexcept { pendingCount = 0; }

    // parts: how many notes share the step; part: the length of each; the
    // gate the latest step's Length gives.
    Ending endingFor(int parts, std::int64_t part, std::int64_t fallDelay) const noexcept {
        return endingFor(parts, part, fallDelay, current.length);
    }
    Ending endingFor(int parts, std::int64_t part, std::int64_t fallDelay, int length) const noexcept;
    // The latest step's values.
    const StepValues& values() const noexcept { return current; }
    // A swung start that comes after the Clock has fallen lasts as long as the Clock was high.
    Ending settled(Ending ending) const noexcept;
    // Whether a note of the latest strike whose gate ends now sounds on into a Tie on the next step.
    bool tieAhead() const noexcept { return pendingCount == 0 && period > 0 && nextStepIsTie(); }
    // Where the next step's gate ends if the Clock keeps its period: the end
    // of a note lengthened ahead for a Tie, should that rise never come.
    std::int64_t tieEndAhead() const noexcept;

    std::int64_t clockPeriod() const noexcept { return period; }

private:
    StepKind stepAt(int place) const noexcept;
    int steps() const noexcept { return std::clamp(pins.steps.value, 1, laneLength); }
    bool nextStepIsTie() const noexcept { return stepAt(nextPosition()) == StepKind::Tie; }
    // The lane's place and the steps counted at the next rise, the bar line ahead taken in.
    int nextPosition() const noexcept { return barAhead && restartsAtBar() ? 0 : position; }
    bool nextStepSwings() const noexcept { return !barAhead && stepCount % 2 == 1; }
    bool restartsAtBar() const noexcept;
    int valueSteps(ValueLane lane) const noexcept;
    int valueAt(ValueLane lane, int place) const noexcept;
    StepValues valuesAt(const std::array<int, valueLaneCount>& places) const noexcept;
    // A Length choice's share of the period in hundredths (0: until the Clock's fall).
    int shareOf(int length) const noexcept;
    int gateShare() const noexcept;
    std::int64_t swingDelay() const noexcept;

    Pins pins;
    std::int64_t lastRise = -1;
    std::int64_t lastFall = -1;
    std::int64_t period = 0;     // frames between the last two rises; 0 until the Clock has risen twice
    int position = 0;            // the lane's next step
    std::uint32_t stepCount = 0; // steps since the last bar line or Reset, for the swing's every second step
    bool barAhead = false;       // a bar line came: the next rise is a bar's first step
    std::array<int, valueLaneCount> valuePositions{}; // each value lane's next step
    StepValues current;                               // of the latest step
    std::uint32_t barCount = 0;                       // bar lines since Reset
    std::array<Strike, 4> pending{};
    int pendingFirst = 0;
    int pendingCount = 0;
};

template <typename Strikes>
void LanePlayer::schedule(std::int64_t origin, std::int64_t delay, int count, bool accent, std::int64_t now,
                          Strikes strike) noexcept {
    const std::int64_t start = origin + delay;
    if (period == 0) {
        count = 1; // no period yet to divide
    }
    // A ratchet's parts share what is left of the period after the swing,
    // so that none lands on (or is dropped by) the next step's rise; a
    // single swung note keeps its gate.
    const std::int64_t span = count > 1 ? std::max<std::int64_t>(period - delay, count) : period;
    const bool repeat = choiceOf<RatchetMode>(pins.ratchet.value, ratchetModeCount) == RatchetMode::Repeat;
    for (int part = 0; part < count; ++part) {
        const std::int64_t frame = start + span * part / count;
        const std::int64_t length = span * (part + 1) / count - span * part / count;
        const Strike next{
            frame,         endingFor(count, length, frame - origin), accent, part > 0 && repeat, current.velocity,
            current.offset};
        if (frame <= now) {
            strike(next);
            continue;
        }
        pending[static_cast<std::size_t>((pendingFirst + pendingCount) % static_cast<int>(pending.size()))] = next;
        ++pendingCount;
    }
}
