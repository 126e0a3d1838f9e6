#pragma once

#include <string>
#include <vector>

#include "tools/timed_midi.h"

// Standard MIDI Files through libsmf. Errors are thrown as HostError.

struct MidiTrack {
    std::string name;
    std::vector<TimedMidi> events;
};

// Every channel and system exclusive message of every track, in time order.
std::vector<TimedMidi> readMidiFile(const std::string& path);

// The same, track by track.
std::vector<MidiTrack> readMidiTracks(const std::string& path);

// Writes a format 1 file with one tempo; times are kept in seconds.
void writeMidiFile(const std::string& path, const std::vector<MidiTrack>& tracks, double bpm);
