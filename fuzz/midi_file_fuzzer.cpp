// Any bytes as a MIDI file: the reader answers with a song or one error, and
// never aborts, hangs or reads outside its input. A song it gives has every
// event at a finite time from 0 on, in order within each track.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/host_error.h"
#include "song/midi_file_reader.h"

namespace {

#define check(condition) checkAt(condition, #condition)

void checkAt(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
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
    } catch (const HostError&) {
    }
    return 0;
}
