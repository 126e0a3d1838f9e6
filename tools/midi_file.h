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

// The resolution every written file has (portsmf's writer fixes it).
inline constexpr int writtenTicksPerQuarter = 600;

MidiSong readMidiFile(const std::string& path);
// The same from the file's bytes; errors name the file as `name`.
MidiSong parseMidiFile(const std::vector<std::uint8_t>& bytes, const std::string& name);

// A format 1 file: a first track with the tempo map and time signatures,
// then the song's tracks in order. Note-ons are paired with their note-offs.
void writeMidiFile(const std::string& path, const MidiSong& song);
