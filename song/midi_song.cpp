#include "song/midi_song.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>

#include "midi/midi1.h"

namespace midi1 = gmpi::midi1;

namespace {

int keyOf(const TimedMidi& event) { return midi1::channelOf(event.bytes) * 128 + midi1::noteOf(event.bytes); }

// One voice often releases a pitch at the moment another strikes it: at one
// time, note-offs that end notes begun earlier come first, whatever their
// tracks, so that the new note is not cut. Everything else keeps its order,
// so a note that begins and ends at one time stays on, off.
std::vector<TimedMidi> endingsFirst(std::vector<TimedMidi> events) {
    std::array<int, 16 * 128> sounding{}; // notes begun before the current time
    std::array<int, 16 * 128> ended{};    // of those, ended at the current time
    std::vector<int> touched;
    std::vector<TimedMidi> ending;
    std::vector<TimedMidi> rest;
    const auto count = [&](const TimedMidi& event) {
        if (midi1::isNoteOn(event.bytes)) {
            ++sounding[keyOf(event)];
        } else if (midi1::isNoteOff(event.bytes) && sounding[keyOf(event)] > 0) {
            --sounding[keyOf(event)];
        }
    };
    for (std::size_t first = 0; first < events.size();) {
        std::size_t end = first;
        while (end < events.size() && events[end].seconds == events[first].seconds) {
            ++end;
        }
        if (end - first == 1) { // alone at its time: nothing to reorder
            count(events[first]);
            first = end;
            continue;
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
                count(event);
                events[at++] = std::move(event);
            }
        }
        first = end;
    }
    return events;
}

} // namespace

std::vector<TimedMidi> MidiSong::merged() const { return mergedEvents(tracks); }

std::vector<TimedMidi> mergedEvents(std::vector<MidiTrack> tracks) {
    if (tracks.size() == 1 && std::is_sorted(tracks[0].events.begin(), tracks[0].events.end(), byTime)) {
        return endingsFirst(std::move(tracks[0].events));
    }
    std::size_t total = 0;
    for (const MidiTrack& track : tracks) {
        total += track.events.size();
    }
    std::vector<TimedMidi> events;
    events.reserve(total);
    std::vector<std::size_t> bounds{0}; // where each track's run begins, and the end
    for (MidiTrack& track : tracks) {
        // A file's tracks come in time order; a track built in code may not.
        if (!std::is_sorted(track.events.begin(), track.events.end(), byTime)) {
            std::stable_sort(track.events.begin(), track.events.end(), byTime);
        }
        std::move(track.events.begin(), track.events.end(), std::back_inserter(events));
        track.events = {};
        bounds.push_back(events.size());
    }
    // Neighbouring runs merged pairwise until one is left, earlier tracks
    // first at one time.
    while (bounds.size() > 2) {
        std::vector<std::size_t> next{0};
        std::size_t i = 0;
        for (; i + 2 < bounds.size(); i += 2) {
            std::inplace_merge(events.begin() + static_cast<std::ptrdiff_t>(bounds[i]),
                               events.begin() + static_cast<std::ptrdiff_t>(bounds[i + 1]),
                               events.begin() + static_cast<std::ptrdiff_t>(bounds[i + 2]), byTime);
            next.push_back(bounds[i + 2]);
        }
        if (i + 1 < bounds.size()) {
            next.push_back(bounds.back()); // an odd run out, carried to the next round
        }
        bounds = std::move(next);
    }

    return endingsFirst(std::move(events));
}
