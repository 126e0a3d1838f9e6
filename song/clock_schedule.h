#pragma once

#include <cstdint>
#include <vector>

#include "song/tempo_map.h"

// Where the Clock's edges fall, in samples from the start. Step k rises
// where the tempo map puts beat k * stepBeats (every second step later by
// the swing), computed from the map for each edge, never by adding up step
// lengths, so nothing drifts.
class ClockSchedule {
public:
    // stepBeats: the step in quarter notes (0.25 for sixteenths). gate: the
    // share of a step the Clock stays high, (0, 1]. swing: the delay of every
    // second step, as a share of a step, [0, 0.75].
    ClockSchedule(const TempoMap& tempo, double stepBeats, double gate, double swing, int sampleRate);

    // Steps counted again from each of these bar starts (beats, ascending,
    // the first 0): step 0 of every bar on its downbeat, swing on the bar's
    // odd steps (but a last step the delay would cut to under half its gate,
    // which keeps its place), a bar's last step cut short by the next bar.
    // Past the last start the steps go on from it.
    void restartAtBars(std::vector<double> starts);
    // The same for bars all `barBeats` long from beat 0 (0: no bars), as
    // live play counts them; allocates nothing.
    void restartEveryBar(double barBeats);
    // The step whose stretch (from its beat, unswung, to the next's) holds the beat.
    std::int64_t stepAt(double beat) const;
    // Whether the step is its bar's first: never without bars.
    bool startsBar(std::int64_t step) const;

    std::int64_t rise(std::int64_t step) const;
    // After the rise and before the next one.
    std::int64_t fall(std::int64_t step) const;
    // Where step k's beat lies, swing included.
    double beatOf(std::int64_t step) const;
    // The step, in quarter notes.
    double step() const { return stepBeats; }
    // The tick of each edge on a grid of ticksPerQuarter, from its beat, not
    // from its sample: where the step is a whole number of ticks, exactly k
    // steps of them (swing and gate rounded to the nearest tick). A fall
    // moved to keep a rest before the next rise, or to last a sample, gets
    // the tick of its sample.
    std::int64_t riseTick(std::int64_t step, int ticksPerQuarter) const;
    std::int64_t fallTick(std::int64_t step, int ticksPerQuarter) const;

private:
    // Where a step lies: the beat its count starts from, its number from
    // there, and the length of its bar (infinite without bars).
    struct Place {
        double origin;
        std::int64_t index;
        double barBeats;
    };
    // Every second step is swung, but a bar's last one that the delay would
    // leave a blip before the bar line.
    bool swung(const Place& place) const;
    Place placeOf(std::int64_t step) const;
    std::int64_t sampleAt(double beat) const;
    // The step in whole ticks, or 0 when it is not a whole number of them.
    std::int64_t stepTicks(int ticksPerQuarter) const;

    TempoMap tempo;
    double stepBeats;
    double gate;
    double swing;
    int sampleRate;
    std::vector<double> bars;               // where the count starts again; empty: from 0 alone
    std::vector<std::int64_t> barFirstStep; // the first step of each
    double barLength = 0;                   // restartEveryBar's, when bars is empty
    std::int64_t stepsPerBar = 0;
};
