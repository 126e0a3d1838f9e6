#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Whether bytes are one MIDI message a receiver can take, as a host takes a
// plugin's MIDI output: a Universal MIDI Packet when the first byte is below
// 0x80 (its size the one its type gives; a defined type; in the channel voice
// types a channel status and 7-bit notes, controllers, banks and indexes),
// else MIDI 1.0 bytes: a defined status, exactly its data bytes, each below
// 0x80 (system exclusive from F0 to F7). A status MIDI 2.0 reserves may pass:
// a later version may define it, and receivers ignore what they do not know.
// Nothing here allocates; a plugin may check what it sends.
namespace gmpi::midi {

enum class MessageFault : std::uint8_t {
    none,
    empty,
    packetSize,          // the size its type gives is not the size it has
    reservedPacketType,  // a message type MIDI 2.0 reserves
    midi1PacketStatus,   // a MIDI 1.0 packet whose byte 1 is no channel status
    midi1PacketData,     // a MIDI 1.0 packet with a data byte above 127
    midi2FieldPast7Bits, // a MIDI 2.0 note, controller, bank or index past 7 bits
    exclusiveByteInside, // a status byte inside system exclusive
    exclusiveNotEnded,   // system exclusive not ended by F7
    noMessageStatus,     // a status that begins no message (undefined, F7, a data byte)
    midi1Length,         // a MIDI 1.0 message of another length than its status gives
    dataAbove127,        // a MIDI 1.0 data byte above 127
};

struct MessageCheck {
    MessageFault fault = MessageFault::none;
    std::size_t at = 0;   // the byte the fault is in (for the size faults, 0)
    std::size_t size = 0; // for the size faults: the size the message should have

    constexpr explicit operator bool() const noexcept { return fault == MessageFault::none; }
};

MessageCheck checkMessage(std::span<const std::uint8_t> bytes) noexcept;

inline bool isWellFormed(std::span<const std::uint8_t> bytes) noexcept { return bool(checkMessage(bytes)); }

} // namespace gmpi::midi
