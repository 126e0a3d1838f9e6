/*
 * Converts between beats and seconds across tempo changes. The constructor builds two parallel
 * lists, the changes in rising order from beat 0 and the second at which each begins; a lookup
 * finds the last change at or before the given point and goes on from there at its tempo.
 */
#include "song/tempo_map.h"

#include <algorithm>
#include <cassert>

TempoMap::TempoMap(double bpm) : TempoMap(std::vector<Change>{{0.0, bpm}}) {}

TempoMap::TempoMap(std::vector<Change> changes) {
    std::stable_sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.beat < b.beat; });
    if (changes.empty() || changes.front().beat > 0) {
        tempo.push_back({0.0, 120.0});
    }
    for (const Change& change : changes) {
        assert(change.bpm > 0);
        // Changes before beat 0 move to 0, where the check below keeps just the last one.
        const Change clamped{std::max(change.beat, 0.0), change.bpm};
        if (!tempo.empty() && tempo.back().beat == clamped.beat) {
            tempo.back() = clamped;
        } else {
            tempo.push_back(clamped);
        }
    }
    startSeconds.resize(tempo.size());
    for (std::size_t i = 1; i < tempo.size(); ++i) {
        // With 120 BPM at beat 0 and 60 at beat 4, the second change begins at 4 * 60 / 120 = 2
        // seconds.
        startSeconds[i] = startSeconds[i - 1] + (tempo[i].beat - tempo[i - 1].beat) * 60.0 / tempo[i - 1].bpm;
    }
}

double TempoMap::secondsAt(double beat) const {
    // Searching from the second change keeps the index from going below 0, so a negative beat
    // extends the first tempo backwards.
    const auto after = std::upper_bound(tempo.begin() + 1, tempo.end(), beat,
                                        [](double b, const Change& change) { return b < change.beat; });
    const std::size_t i = static_cast<std::size_t>(after - tempo.begin()) - 1;
    return startSeconds[i] + (beat - tempo[i].beat) * 60.0 / tempo[i].bpm;
}

double TempoMap::beatAt(double seconds) const {
    const auto after = std::upper_bound(startSeconds.begin() + 1, startSeconds.end(), seconds);
    const std::size_t i = static_cast<std::size_t>(after - startSeconds.begin()) - 1;
    return tempo[i].beat + (seconds - startSeconds[i]) * tempo[i].bpm / 60.0;
}

double TempoMap::bpmAt(double beat) const {
    const auto after = std::upper_bound(tempo.begin() + 1, tempo.end(), beat,
                                        [](double b, const Change& change) { return b < change.beat; });
    return (after - 1)->bpm;
}
