#include "song/time_signature.h"

#include <cassert>
#include <cmath>
#include <cstdint>

std::vector<double> barStarts(const std::vector<TimeSignature>& signatures, double until) {
    assert(!signatures.empty() && signatures.front().beat == 0);
    std::vector<double> starts;
    std::size_t current = 0;
    double beat = 0;
    std::int64_t barsInSignature = 0;
    for (;;) {
        starts.push_back(beat);
        if (beat >= until) {
            return starts;
        }
        ++barsInSignature;
        // Each bar computed from the signature's start, so fractions do not add up.
        double next = signatures[current].beat + barsInSignature * signatures[current].barBeats();
        if (current + 1 < signatures.size() && next >= signatures[current + 1].beat - 1e-9) {
            // A new signature starts a bar of its own, even inside a bar.
            ++current;
            next = signatures[current].beat;
            barsInSignature = 0;
        }
        beat = next;
    }
}
