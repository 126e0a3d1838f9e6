#pragma once

#include <vector>

#include "song/timed_midi.h"

// The built-in phrase: five bars of held chords at the given tempo, the
// third on the hold pedal (keys released early, sustained to the bar's end).
std::vector<TimedMidi> builtInPhrase(double bpm);
