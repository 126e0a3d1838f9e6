#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/event_list.h"

// A long, varied performance for the arpeggiator's pins (Clock, Reset,
// Mode, Octave, MIDI In): keys and chords, the hold pedal, every mode,
// Octave changes, Reset, all notes off, MIDI 2.0 input and system exclusive.
// Each block's events, in order; the bytes live as long as the object.
class VariedRun {
public:
    explicit VariedRun(int blocks);

    int blocks() const { return static_cast<int>(lists.size()); }
    const HostEvent* events(int block) const { return lists[static_cast<std::size_t>(block)]->first(); }

private:
    std::vector<std::unique_ptr<EventList>> lists;
    std::vector<std::vector<std::uint8_t>> payloads;
};
