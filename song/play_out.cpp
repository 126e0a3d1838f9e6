/*
 * Cuts the events where the tail ends, follows the rest through a NoteTracker, and appends closing
 * messages for whatever is still down, which keeps the list in time order.
 */
#include "song/play_out.h"

#include <algorithm>
#include <cmath>

#include "midi/midi1.h"
#include "midi/note_tracker.h"
#include "midi/ump.h"

using gmpi::midi::NoteTracker;
namespace midi1 = gmpi::midi1;

PlayedOut playedOut(std::vector<TimedMidi> events, double endSeconds, double tailSeconds, const TempoMap& tempo,
                    int written) {
    const double last = endSeconds + std::max(tailSeconds, 0.0);
    // An event exactly at the cut goes too; a note-off dropped there is made anew below, with
    // velocity 64.
    const auto kept = std::find_if(events.begin(), events.end(), [&](const TimedMidi& e) { return e.seconds >= last; });
    events.erase(kept, events.end());
    NoteTracker sounding;
    for (const TimedMidi& event : events) {
        sounding.follow(std::span<const std::uint8_t>(event.bytes.data(), event.bytes.size()));
    }
    PlayedOut out{std::move(events), endSeconds};
    if (!out.events.empty()) {
        out.seconds = std::max(out.seconds, out.events.back().seconds);
    }
    if (sounding.soundingCount() == 0 && !sounding.anyPedalDown()) {
        return out;
    }
    // At a constant 120 BPM, a cut at 2.5 s is beat 5, so 960 ticks a quarter give tick 4800.
    const std::int64_t tick = std::llround(tempo.beatAt(last) * written);
    sounding.forEachSounding([&](std::uint8_t note, gmpi::midi::Channel channel, gmpi::midi::Group) {
        out.events.push_back({last, midi1::makeNoteOff(note, 64, channel), tick});
    });
    sounding.forEachPedalDown([&](gmpi::midi::Channel channel, gmpi::midi::Group) {
        out.events.push_back({last, midi1::makeControlChange(gmpi::midi::controller::holdPedal, 0, channel), tick});
    });
    // The closing messages stand at the cut, so the piece now lasts the whole tail.
    out.seconds = last;
    return out;
}
