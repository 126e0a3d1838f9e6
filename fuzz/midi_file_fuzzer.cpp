// Any bytes as a MIDI file: the reader answers with a song or one error, and
// never aborts, hangs or reads outside its input. A song it gives has every
// event at a finite time from 0 on, in order within each track; written by
// our writer and read again, it has every message of every track, byte for
// byte and in order, after the writer's own first track.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "song/song_error.h"
#include "song/midi_file_reader.h"
#include "song/midi_file_writer.h"

namespace {

void roundTrip(const MidiSong& song) {
    std::vector<std::uint8_t> written;
    try {
        written = midiFileBytes(song);
    } catch (const SongError&) {
        return; // a silence longer than a delta time holds
    }
    const MidiSong back = parseMidiFile(written, "written");
    check(back.tracks.size() == song.tracks.size() + 1);
    for (std::size_t t = 0; t < song.tracks.size(); ++t) {
        const std::vector<TimedMidi>& before = song.tracks[t].events;
        const std::vector<TimedMidi>& after = back.tracks[t + 1].events;
        check(before.size() == after.size());
        for (std::size_t i = 0; i < before.size(); ++i) {
            check(before[i].bytes == after[i].bytes);
        }
    }
    check(back.tempo.changes().size() == song.tempo.changes().size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    try {
        const MidiSong song = parseMidiFile(bytes, "input");
        for (const MidiTrack& track : song.tracks) {
            double previous = 0;
            for (const TimedMidi& event : track.events) {
                check(std::isfinite(event.seconds) && event.seconds >= previous);
                check(!event.bytes.empty() && event.bytes[0] >= 0x80);
                previous = event.seconds;
            }
        }
        check(!song.timeSignatures.empty() && song.timeSignatures.front().beat == 0);
        for (const TimeSignature& signature : song.timeSignatures) {
            check(signature.numerator > 0 && signature.denominator > 0);
        }
        check(song.merged().size() <= size);
        roundTrip(song);
    } catch (const SongError&) {
    }
    return 0;
}
