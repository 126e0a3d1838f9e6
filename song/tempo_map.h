#pragma once

#include <vector>

// Where beats (quarter notes) fall in time: a tempo from each change on,
// starting at beat 0. Times are computed from the changes each time, never
// by adding up, so long pieces do not drift.
class TempoMap {
public:
    struct Change {
        double beat;
        double bpm; // quarter notes per minute, above 0
    };

    // A constant tempo.
    explicit TempoMap(double bpm = 120.0);
    // The changes in beat order; one at beat 0 is assumed at 120 BPM when
    // missing, as a MIDI file without a tempo plays. Later changes at the
    // same beat replace earlier ones.
    explicit TempoMap(std::vector<Change> changes);

    double secondsAt(double beat) const;
    double beatAt(double seconds) const;
    double bpmAt(double beat) const;
    const std::vector<Change>& changes() const { return tempo; }

private:
    std::vector<Change> tempo;
    std::vector<double> startSeconds; // of each change
};
