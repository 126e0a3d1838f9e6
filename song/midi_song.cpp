#include "song/midi_song.h"

#include <algorithm>

std::vector<TimedMidi> MidiSong::merged() const {
    std::vector<TimedMidi> events;
    for (const MidiTrack& track : tracks) {
        events.insert(events.end(), track.events.begin(), track.events.end());
    }
    std::stable_sort(events.begin(), events.end(), byTime);
    return events;
}
