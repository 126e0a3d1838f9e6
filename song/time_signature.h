#pragma once

#include <vector>

// A time signature from the bar that begins at its beat (in quarter notes)
// until the next one.
struct TimeSignature {
    double beat;
    int numerator;
    int denominator;
    bool operator==(const TimeSignature&) const = default;

    double barBeats() const { return numerator * 4.0 / denominator; }
};

// Where bars begin, from beat 0 up to and including the first bar start at
// or after `until`. The signatures are in beat order, the first at beat 0.
std::vector<double> barStarts(const std::vector<TimeSignature>& signatures, double until);
