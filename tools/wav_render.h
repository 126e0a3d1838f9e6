#pragma once

#include <string>
#include <vector>

#include "song/timed_midi.h"

// Plays MIDI 1.0 events (by time) through libfluidsynth with a soundfont and
// writes what it sounds like, seconds long, to a 16-bit stereo WAV file.
// Events take effect at the start of the 64-sample period they fall in.
// Throws HostError (naming the soundfont, never the WAV path, which is the
// caller's to name).
void renderWav(const std::string& path, const std::vector<TimedMidi>& events, double seconds, int sampleRate,
               const std::string& soundfont);
