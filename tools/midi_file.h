#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/tempo_map.h"
#include "tools/time_signature.h"
#include "tools/timed_midi.h"

// Standard MIDI Files, read and written through portsmf. Errors are thrown
// as HostError naming the file.

struct MidiTrack {
    std::string name;
    std::vector<TimedMidi> events; // channel messages and system exclusive, by time
};

struct MidiSong {
    std::vector<MidiTrack> tracks;
    TempoMap tempo;                           // 120 BPM where the file sets none
    std::vector<TimeSignature> timeSignatures; // 4/4 at beat 0 where the file sets none
    int format = 1;
    int ticksPerQuarter = 0; // the file's resolution; 0 for time code (SMPTE) timing

    // Every track's events, by time (events at one time keep track order).
    std::vector<TimedMidi> merged() const;
};

// The resolution to write music of `ticksPerQuarter` at (0: time code or
// none): a multiple of it and of 960, on which every step rate from 1/1 to
// 1/64, triplet and dotted, falls on whole ticks; the music's own where no
// such multiple fits the format's 15 bits.
int writtenTicksPerQuarter(int ticksPerQuarter);

MidiSong readMidiFile(const std::string& path);
// The same from the file's bytes; errors name the file as `name`.
MidiSong parseMidiFile(const std::vector<std::uint8_t>& bytes, const std::string& name);

// A format 1 file: a first track with the tempo map and time signatures,
// then the song's tracks in order, at the song's resolution (960 where it
// has none). Note-ons are paired with their note-offs.
void writeMidiFile(const std::string& path, const MidiSong& song);
