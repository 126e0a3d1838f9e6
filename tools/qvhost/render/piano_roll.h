#pragma once

#include <span>
#include <string>
#include <vector>

#include "song/tempo_map.h"
#include "song/time_signature.h"
#include "song/timed_midi.h"

struct PianoRollLane {
    std::string name;
    std::string colour;                // an SVG colour
    double opacity;                    // of the loudest note; softer notes are lighter
    std::span<const TimedMidi> events; // not kept: valid for the call that draws it
};

// The widest piano roll drawn; longer pieces get a smaller time scale.
inline constexpr double pianoRollMaxWidth = 16384;

// An SVG piano roll: a title line, time across, one row per note, velocity
// as shade, bar lines by the time signatures and beat lines by the tempo
// map; lanes drawn over each other in order.
std::string pianoRollSvg(const std::string& title, const std::vector<PianoRollLane>& lanes, const TempoMap& tempo,
                         const std::vector<TimeSignature>& signatures, double lengthSeconds);
