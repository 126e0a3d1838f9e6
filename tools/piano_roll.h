#pragma once

#include <string>
#include <vector>

#include "tools/timed_midi.h"

struct PianoRollLane {
    std::string name;
    std::string colour; // an SVG colour
    double opacity;     // of the loudest note; softer notes are lighter
    std::vector<TimedMidi> events;
};

// An SVG piano roll: time across, one row per note, velocity as shade, bar
// lines; lanes drawn over each other in order.
std::string pianoRollSvg(const std::vector<PianoRollLane>& lanes, double bpm, double lengthSeconds);
