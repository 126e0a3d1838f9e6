#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "midi/message_bytes.h"
#include "module/host_event.h"

// One event of a host's schedule at an absolute frame: the record a host
// writes for it, field by field. Render schedules values and MIDI; the
// validator also records that no host should write (unknown types and pins,
// sizes that say more than the record holds), so every field is as given.
struct ScheduledEvent {
    std::int64_t frame;
    std::int32_t type;  // an event type code, valid or not
    std::int32_t pinId; // a pin of the plugin, or not
    std::int32_t size;  // what the record says; may differ from bytes.size()
    bool byPointer;     // the bytes pointed at rather than inside the record
    gmpi::midi::MessageBytes bytes;
};

// A value pin's new value: four little-endian bytes inside the record.
inline ScheduledEvent scheduledValue(std::int64_t frame, std::int32_t pinId, std::int32_t value) {
    std::uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
    }
    return {frame, static_cast<std::int32_t>(MpEventType::PinValue),
            pinId, 4,
            false, gmpi::midi::MessageBytes(std::span<const std::uint8_t>(bytes))};
}

// MIDI as a host sends it: inside the record up to eight bytes, else by pointer.
inline ScheduledEvent scheduledMidi(std::int64_t frame, std::int32_t pinId, std::span<const std::uint8_t> bytes) {
    const auto size = static_cast<std::int32_t>(bytes.size());
    return {
        frame, static_cast<std::int32_t>(MpEventType::Midi), pinId, size, size > 8, gmpi::midi::MessageBytes(bytes)};
}
