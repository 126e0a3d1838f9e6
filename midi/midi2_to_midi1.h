#pragma once

#include <cstdint>
#include <vector>

#include "midi/message_view.h"

// MIDI 2.0 channel voice messages (and MIDI 1.0 messages in UMP form) back
// to MIDI 1.0 bytes, by the MIDI 2.0 rules: values scaled down by dropping
// their low bits. Other messages give nothing.
std::vector<std::vector<std::uint8_t>> toMidi1(gmpi::midi::message_view message);
