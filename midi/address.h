#pragma once

#include <cstdint>

// Where a channel message goes: its channel and, in a Universal MIDI Packet,
// its group, each 0 to 15 (the builders use the low 4 bits). Types of their
// own, taken last by every builder, after the message's own fields: a note
// or a value given where a channel belongs does not compile.
namespace gmpi::midi {

struct Channel {
    std::uint8_t value;
    constexpr explicit Channel(std::uint8_t number) noexcept : value(number) {}
    constexpr std::uint8_t bits() const noexcept { return value & 0x0F; }
    bool operator==(const Channel&) const = default;
};

struct Group {
    std::uint8_t value;
    constexpr explicit Group(std::uint8_t number) noexcept : value(number) {}
    constexpr std::uint8_t bits() const noexcept { return value & 0x0F; }
    bool operator==(const Group&) const = default;
};

} // namespace gmpi::midi
