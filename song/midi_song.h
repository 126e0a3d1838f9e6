#pragma once

#include <string>
#include <vector>

#include "song/tempo_map.h"
#include "song/time_signature.h"
#include "song/timed_midi.h"

struct MidiTrack {
    std::string name;
    std::vector<TimedMidi> events; // channel messages and system exclusive, by time
};

// A piece as a MIDI file holds it: its tracks, tempo map and time signatures.
struct MidiSong {
    std::vector<MidiTrack> tracks;
    TempoMap tempo;                            // 120 BPM where the file sets none
    std::vector<TimeSignature> timeSignatures; // 4/4 at beat 0 where the file sets none
    int format = 1;
    int ticksPerQuarter = 0; // the file's resolution; 0 for time code (SMPTE) timing
    // Where the piece ends: the beat of its latest End of Track (of a track's
    // last event where it has none). 0 for music of no file. The writer ends
    // every track there, or at its last event where that comes later.
    double endBeat = 0;

    // Every track's events, by time (events at one time keep track order).
    std::vector<TimedMidi> merged() const;
};

// The same from tracks given up to it, without a copy of their events.
std::vector<TimedMidi> mergedEvents(std::vector<MidiTrack> tracks);
