#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "song/midi_song.h"

// Standard MIDI Files read through portsmf's event reader: every message as
// the file has it. Errors are thrown as SongError naming the file.
MidiSong readMidiFile(const std::string& path);
// The same from the file's bytes; errors name the file as `name`.
MidiSong parseMidiFile(const std::vector<std::uint8_t>& bytes, const std::string& name);
