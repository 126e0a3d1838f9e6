#pragma once

#include <vector>

#include "song/tempo_map.h"
#include "song/timed_midi.h"

// How a rendered piece ends. What the plugin sent after the music's end
// plays out for up to tailSeconds more; then every note still sounding is
// ended and every hold pedal still down lifted, there, so that no note-on
// is left without its note-off. A note-off or pedal up goes on the channel
// of the note or pedal it ends, at the tick of its time (`written` ticks a
// quarter).
struct PlayedOut {
    std::vector<TimedMidi> events;
    double seconds; // where the piece ends: the music's end, or its last event past it
};

// events: MIDI 1.0, in time order.
PlayedOut playedOut(std::vector<TimedMidi> events, double endSeconds, double tailSeconds, const TempoMap& tempo,
                    int written);
