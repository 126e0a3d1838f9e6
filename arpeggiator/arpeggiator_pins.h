#pragma once

#include <cstdint>

// The arpeggiator's pin ids, in the order it registers its pins; the
// description document lists the pins in the same order.
struct ArpeggiatorPin {
    enum : std::int32_t { Clock = 0, Reset = 1, Mode = 2, Octave = 3, MidiIn = 4, MidiOut = 5 };
};
