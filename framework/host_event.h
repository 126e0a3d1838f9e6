#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

// The host's event record. The host owns the list; a plugin reads it only
// during the processBlock call that hands it over.
struct HostEvent {
    std::int32_t timestamp; // sample offset within the block
    std::int32_t type;      // an MpEventType code; others are skipped
    std::int32_t pinId;
    std::int32_t size;      // number of data bytes
    std::uint8_t inlineData[8];
    const void* data;       // the data when not null, else inlineData
    const HostEvent* next;  // null after the last event
};

static_assert(sizeof(void*) == 8, "the event record is laid out for 64-bit pointers");
static_assert(sizeof(HostEvent) == 40, "HostEvent is written by the host at fixed offsets");
static_assert(offsetof(HostEvent, timestamp) == 0 && offsetof(HostEvent, type) == 4 &&
                  offsetof(HostEvent, pinId) == 8 && offsetof(HostEvent, size) == 12 &&
                  offsetof(HostEvent, inlineData) == 16 && offsetof(HostEvent, data) == 24 &&
                  offsetof(HostEvent, next) == 32,
              "HostEvent is written by the host at fixed offsets");

enum class MpEventType : std::int32_t {
    PinValue = 100,
    PinStateA = 101,
    PinStateB = 102,
    Midi = 103,
    RefreshOutputs = 104,
};

// Types 100 to 103 address a pin; 100 to 102 count as a pin change.
constexpr bool isPinEvent(std::int32_t type) noexcept {
    return type >= static_cast<std::int32_t>(MpEventType::PinValue) &&
           type <= static_cast<std::int32_t>(MpEventType::Midi);
}
constexpr bool isPinChange(std::int32_t type) noexcept {
    return type >= static_cast<std::int32_t>(MpEventType::PinValue) &&
           type <= static_cast<std::int32_t>(MpEventType::PinStateB);
}

// The bytes an event carries, as every reader must see them: the pointer
// alone decides where they are, and a negative size carries nothing. Inline
// data claiming more than the record's 8 bytes is malformed and carries
// nothing either: its first 8 bytes would pass for a whole shorter message.
struct EventPayload {
    const std::uint8_t* bytes;
    std::int32_t size;
};

inline EventPayload eventPayload(const HostEvent& event) noexcept {
    if (event.data != nullptr) {
        return {static_cast<const std::uint8_t*>(event.data), std::max(event.size, 0)};
    }
    const std::int32_t size = event.size > 8 ? 0 : std::max(event.size, 0);
    return {event.inlineData, size};
}
