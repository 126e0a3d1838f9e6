#include "song/midi_song.h"

#include <algorithm>
#include <array>

#include "midi/midi1.h"

namespace midi1 = gmpi::midi1;

namespace {

int keyOf(const TimedMidi& event) { return midi1::channelOf(event.bytes) * 128 + midi1::noteOf(event.bytes); }

} // namespace

std::vector<TimedMidi> MidiSong::merged() const {
    std::vector<TimedMidi> events;
    for (const MidiTrack& track : tracks) {
        events.insert(events.end(), track.events.begin(), track.events.end());
    }
    std::stable_sort(events.begin(), events.end(), byTime);

    // One voice often releases a pitch at the moment another strikes it: at
    // one time, note-offs that end notes begun earlier come first, whatever
    // their tracks, so that the new note is not cut. Everything else keeps
    // its order, so a note that begins and ends at one time stays on, off.
    std::array<int, 16 * 128> sounding{}; // notes begun before the current time
    std::array<int, 16 * 128> ended{};    // of those, ended at the current time
    std::vector<int> touched;
    std::vector<TimedMidi> ending;
    std::vector<TimedMidi> rest;
    for (std::size_t first = 0; first < events.size();) {
        std::size_t end = first;
        while (end < events.size() && events[end].seconds == events[first].seconds) {
            ++end;
        }
        ending.clear();
        rest.clear();
        for (std::size_t i = first; i < end; ++i) {
            const bool endsEarlierNote =
                midi1::isNoteOff(events[i].bytes) && ended[keyOf(events[i])] < sounding[keyOf(events[i])];
            if (endsEarlierNote) {
                ++ended[keyOf(events[i])];
                touched.push_back(keyOf(events[i]));
            }
            (endsEarlierNote ? ending : rest).push_back(std::move(events[i]));
        }
        for (int key : touched) {
            ended[key] = 0;
        }
        touched.clear();
        std::size_t at = first;
        for (std::vector<TimedMidi>* part : {&ending, &rest}) {
            for (TimedMidi& event : *part) {
                if (midi1::isNoteOn(event.bytes)) {
                    ++sounding[keyOf(event)];
                } else if (midi1::isNoteOff(event.bytes) && sounding[keyOf(event)] > 0) {
                    --sounding[keyOf(event)];
                }
                events[at++] = std::move(event);
            }
        }
        first = end;
    }
    return events;
}
