/*
 * Turns a step number into the samples where that step's pulse starts and ends.
 */
#include "host/clock_schedule.h"

#include <algorithm>
#include <cmath>

ClockSchedule::ClockSchedule(double bpm, int stepsPerWholeNote, double gate, double swing, int sampleRate)
    : samplesPerStep(static_cast<double>(sampleRate) * 60.0 * 4.0 / (bpm * stepsPerWholeNote)),
      gate(gate),
      swing(swing) {}

std::int64_t ClockSchedule::rise(std::int64_t step) const {
    const double delay = (step % 2 == 1) ? swing : 0.0;
    return std::llround((static_cast<double>(step) + delay) * samplesPerStep);
}

// At 120 bpm, 16 steps and 48000 Hz a step is 6000 samples. With swing and gate 0.5, step 1 rises
// at 9000 and falls at 11999, not 12000, where step 2 rises.
std::int64_t ClockSchedule::fall(std::int64_t step) const {
    const std::int64_t start = rise(step);
    const std::int64_t end = start + std::max<std::int64_t>(1, std::llround(gate * samplesPerStep));
    return std::min(end, rise(step + 1) - 1);
}
