#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "midi/message_view.h"
#include "midi/midi1_to_midi2_converter.h"

namespace gmpi::midi {

// A module's MIDI input in every form a host may send, as MIDI 2.0: MIDI 1.0
// bytes converted, MIDI 1.0 in a 32-bit packet converted keeping the
// packet's group, MIDI 2.0 packets (and every other UMP) as they come. Values
// grow by MIDI 2.0's min-centre-max scaling, as scaleUpBits does: a MIDI 1.0
// velocity of 64 is 0x8000. The kit's one way in for a module's MIDI.
class Midi2Input {
public:
    using Sink = Midi1ToMidi2Converter::Sink;

    // The sink's target should carry no more than a pointer, so that the
    // function object holds it inline and nothing is allocated.
    explicit Midi2Input(Sink sink);
    Midi2Input(const Midi2Input&) = delete;
    Midi2Input& operator=(const Midi2Input&) = delete;

    // Allocates nothing; reads nothing beyond the view's count.
    void processMidi(message_view message, std::int32_t timestamp);

private:
    void deliver(message_view message, std::int32_t timestamp);

    Sink sink;
    Midi1ToMidi2Converter converter;
    std::uint8_t packetGroup = 0; // of the MIDI 1.0 packet being converted
};

} // namespace gmpi::midi
