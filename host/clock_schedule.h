#pragma once

#include <cstdint>

// Where the Clock's edges fall, in samples from the start of a render. Each
// edge is computed from the start, never by adding up rounded step lengths,
// so a long render does not drift.
class ClockSchedule {
public:
    // stepsPerWholeNote: 16 for 1/16 notes. gate: the share of a step the
    // Clock stays high, (0, 1]. swing: the delay of every second step, as a
    // share of a step, [0, 0.75].
    ClockSchedule(double bpm, int stepsPerWholeNote, double gate, double swing, int sampleRate);

    std::int64_t rise(std::int64_t step) const;
    // Always before the next rise.
    std::int64_t fall(std::int64_t step) const;

private:
    double samplesPerStep;
    double gate;
    double swing;
};
