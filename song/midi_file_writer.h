#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "song/midi_song.h"

// The division's 15 bits; the 16th means time code.
inline constexpr int largestTicksPerQuarter = 0x7FFF;

// The resolution to write music of `ticksPerQuarter` at (0: time code or
// none): a multiple of it and of 960, on which every step rate from 1/1 to
// 1/64, triplet and dotted, falls on whole ticks; the music's own where no
// such multiple fits the format's 15 bits.
int writtenTicksPerQuarter(int ticksPerQuarter);

// A format 1 Standard MIDI File: a first track with the tempo map and time
// signatures, then the song's tracks in order, each with its name, at the
// song's resolution (960 where it has none). Every message is written with
// the bytes it has, at its own tick where it has one on the song's
// resolution, else at the tick of its beat on the song's tempo map; events
// at one tick keep their order. Throws SongError for what a file cannot hold.
std::vector<std::uint8_t> midiFileBytes(const MidiSong& song);
void writeMidiFile(const std::string& path, const MidiSong& song);
