#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "song/timed_midi.h"
#include "tools/common/command_error.h"

// Where a WAV's peak goes unless a gain is given: -1 dBFS.
inline const double wavPeak = 0.8912509381337456; // 10^(-1/20)

// The gain of a WAV whose synthesized peak is `peak` (1 is full scale): the
// one given in dB, else the one that brings the peak to wavPeak.
double wavGainFor(float peak, std::optional<double> gainDb);

// Plays MIDI 1.0 events (by time) through libfluidsynth with a soundfont and
// writes what it sounds like, seconds long, to a 16-bit stereo WAV file, at
// the gain given in dB or with its peak at -1 dBFS. Events take effect at the
// start of the 64-sample period they fall in. Throws CommandError (naming the
// soundfont, never the WAV path, which is the caller's to name).
// progress: told how much of the work is done, from 0 to 1, as it goes.
void renderWav(const std::string& path, const std::vector<TimedMidi>& events, double seconds, int sampleRate,
               const std::string& soundfont, std::optional<double> gainDb,
               const std::function<void(double)>& progress = {});
