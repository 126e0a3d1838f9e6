/*
 * Turns step numbers into beats, and those into samples or MIDI ticks, for the rising and falling
 * edges of a clock. Steps count from beat 0 alone, from a list of bar starts, or in bars of equal
 * length; a list that is not empty wins over equal bars. placeOf makes that choice for a step and
 * stepAt for a beat, and the edges build on placeOf through beatOf. The restart calls renumber the
 * steps, so step numbers obtained before one no longer match.
 */
#include "song/clock_schedule.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

ClockSchedule::ClockSchedule(const TempoMap& tempo, double stepBeats, double gate, double swing, int sampleRate)
        : tempo(tempo), stepBeats(stepBeats), gate(gate), swing(swing), sampleRate(sampleRate) {}

void ClockSchedule::restartAtBars(std::vector<double> starts) {
    bars = std::move(starts);
    barFirstStep.clear();
    std::int64_t first = 0;
    for (std::size_t b = 0; b < bars.size(); ++b) {
        // First steps strictly rise, as each bar gets at least one step, so placeOf can search
        // them. Bars at 0 and 1.1 with steps of 0.25 give 4.4, rounded up to 5: the second bar
        // begins at step 5.
        barFirstStep.push_back(first);
        if (b + 1 < bars.size()) {
            // Steps that begin inside the bar; a rounding hair short of a whole one is whole.
            first += std::max<std::int64_t>(
                1, static_cast<std::int64_t>(std::ceil((bars[b + 1] - bars[b]) / stepBeats - 1e-9)));
        }
    }
}

void ClockSchedule::restartEveryBar(double barBeats) {
    barLength = barBeats;
    stepsPerBar =
        barBeats > 0 ? std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(barBeats / stepBeats - 1e-9))) : 0;
}

std::int64_t ClockSchedule::stepAt(double beat) const {
    if (!bars.empty() && beat >= 0) {
        const auto after = std::upper_bound(bars.begin(), bars.end(), beat);
        // The first start is 0 and the beat is not negative, so upper_bound lands past the first
        // entry and the subtraction cannot wrap.
        const auto bar = static_cast<std::size_t>(after - bars.begin()) - 1;
        return barFirstStep[bar] + static_cast<std::int64_t>(std::floor((beat - bars[bar]) / stepBeats + 1e-9));
    }
    if (bars.empty() && stepsPerBar > 0) {
        const auto bar = static_cast<std::int64_t>(std::floor(beat / barLength + 1e-12));
        const double into = beat - static_cast<double>(bar) * barLength;
        // A beat a hair before the bar line can round up to stepsPerBar, which is the next bar's
        // first step; the cap keeps it in this bar's last.
        const auto step =
            std::min<std::int64_t>(stepsPerBar - 1, static_cast<std::int64_t>(std::floor(into / stepBeats + 1e-9)));
        return bar * stepsPerBar + step;
    }
    // The added hair absorbs rounding: 0.3 / 0.1 comes out just under 3 in doubles and must still
    // be step 3.
    return static_cast<std::int64_t>(std::floor(beat / stepBeats + 1e-9));
}

ClockSchedule::Place ClockSchedule::placeOf(std::int64_t step) const {
    if (bars.empty() && stepsPerBar > 0) {
        // Whole bars below 0 too, so the steps before a start lie where they would.
        const std::int64_t bar = step >= 0 ? step / stepsPerBar : -((-step + stepsPerBar - 1) / stepsPerBar);
        // With 16 steps a bar, step -1 gives bar -1 and index 15, so the index is not negative
        // here.
        return {static_cast<double>(bar) * barLength, step - bar * stepsPerBar, barLength};
    }
    constexpr double unbounded = std::numeric_limits<double>::infinity();
    if (bars.empty() || step < 0) {
        return {0.0, step, unbounded};
    }
    const auto after = std::upper_bound(barFirstStep.begin(), barFirstStep.end(), step);
    const auto bar = static_cast<std::size_t>(after - barFirstStep.begin()) - 1;
    return {bars[bar], step - barFirstStep[bar], bar + 1 < bars.size() ? bars[bar + 1] - bars[bar] : unbounded};
}

bool ClockSchedule::startsBar(std::int64_t step) const {
    return (!bars.empty() || stepsPerBar > 0) && placeOf(step).index == 0;
}

bool ClockSchedule::swung(const Place& place) const {
    if (place.index % 2 == 0) {
        return false; // every odd step, below 0 too
    }
    // Delayed, a bar's last step may keep too little of the bar: one that
    // would be cut to under half its gate keeps its place instead.
    const double left = place.barBeats - (static_cast<double>(place.index) + swing) * stepBeats;
    // With steps of 0.25 and gate and swing both 0.5, index 3 of a 0.9-beat bar would keep 0.025
    // beats, under the 0.0625 needed, and is not delayed.
    return left >= 0.5 * gate * stepBeats - 1e-9;
}

double ClockSchedule::beatOf(std::int64_t step) const {
    const Place place = placeOf(step);
    const double delay = swung(place) ? swing : 0.0;
    return place.origin + (static_cast<double>(place.index) + delay) * stepBeats;
}

std::int64_t ClockSchedule::sampleAt(double beat) const { return std::llround(tempo.secondsAt(beat) * sampleRate); }

std::int64_t ClockSchedule::rise(std::int64_t step) const { return sampleAt(beatOf(step)); }

std::int64_t ClockSchedule::stepTicks(int ticksPerQuarter) const {
    const double ticks = stepBeats * ticksPerQuarter;
    const std::int64_t whole = std::llround(ticks);
    // A step of 0.25 is 120 ticks at 480 a quarter, but 22.5 at 90, which returns 0 and makes the
    // callers round each beat instead.
    return std::abs(ticks - static_cast<double>(whole)) < 1e-6 ? whole : 0;
}

std::int64_t ClockSchedule::riseTick(std::int64_t step, int ticksPerQuarter) const {
    const std::int64_t ticks = stepTicks(ticksPerQuarter);
    if (ticks == 0) {
        return std::llround(beatOf(step) * ticksPerQuarter);
    }
    const Place place = placeOf(step);
    // Only the origin and the swing are rounded; the steps between are added as whole ticks, so
    // their spacing stays even.
    return std::llround(place.origin * ticksPerQuarter) + place.index * ticks +
           (swung(place) ? std::llround(swing * static_cast<double>(ticks)) : 0);
}

std::int64_t ClockSchedule::fallTick(std::int64_t step, int ticksPerQuarter) const {
    const double endBeat = beatOf(step) + gate * stepBeats;
    // A difference means fall() moved the edge away from where the gate alone would end it.
    if (fall(step) != sampleAt(endBeat)) {
        // A gate that reaches the next rise ends where that step begins (the
        // sample before it only keeps the Clock's low between them).
        if (fall(step) == rise(step + 1) - 1 && sampleAt(endBeat) >= rise(step + 1) - 1) {
            return riseTick(step + 1, ticksPerQuarter);
        }
        return std::llround(tempo.beatAt(static_cast<double>(fall(step)) / sampleRate) * ticksPerQuarter);
    }
    const std::int64_t ticks = stepTicks(ticksPerQuarter);
    if (ticks == 0) {
        return std::llround(endBeat * ticksPerQuarter);
    }
    return riseTick(step, ticksPerQuarter) + std::llround(gate * static_cast<double>(ticks));
}

std::int64_t ClockSchedule::fall(std::int64_t step) const {
    const std::int64_t start = rise(step);
    const std::int64_t end = std::max(start + 1, sampleAt(beatOf(step) + gate * stepBeats));
    // With rises at 100 and 200, a full gate asks for 200 and gets 199, leaving one low sample
    // before the next rise.
    return std::min(end, rise(step + 1) - 1);
}
