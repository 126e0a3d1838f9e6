#pragma once

#include <algorithm>
#include <cstdint>

#include "module/host_event.h"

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
