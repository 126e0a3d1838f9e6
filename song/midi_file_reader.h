#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "song/midi_song.h"

// Standard MIDI Files as the common readers read them: every message as
// the file has it, running status across meta and system exclusive
// events. Errors are thrown as SongError naming the file, and the track and
// byte where reading stopped; a file
// whose last event comes after `longestSeconds` as SongTooLong, found from
// its last tick and tempo map before any event is timed.
MidiSong readMidiFile(const std::string& path, double longestSeconds = std::numeric_limits<double>::infinity());
// The same from the file's bytes; errors name the file as `name`.
MidiSong parseMidiFile(const std::vector<std::uint8_t>& bytes, const std::string& name,
                       double longestSeconds = std::numeric_limits<double>::infinity());
