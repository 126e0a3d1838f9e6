#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "midi/message_view.h"
#include "midi/midi1.h"

// MIDI 1.0 messages made from one MIDI 2.0 message: at most four (a
// parameter change), each at most three bytes. A value, so that a real-time
// caller allocates nothing.
struct Midi1Messages {
    using Message = gmpi::midi1::Message;
    std::array<Message, 4> messages;
    std::size_t count = 0;
};

// MIDI 2.0 channel voice messages (and MIDI 1.0 messages in UMP form) back
// to MIDI 1.0 bytes, by the MIDI 2.0 rules: values scaled down by dropping
// their low bits. Other messages give nothing.
Midi1Messages midi1Of(gmpi::midi::message_view message) noexcept;

// The same, as byte vectors.
std::vector<std::vector<std::uint8_t>> toMidi1(gmpi::midi::message_view message);
