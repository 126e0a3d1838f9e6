#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "midi/address.h"
#include "midi/message_view.h"
#include "midi/scaling.h"

// Universal MIDI Packets as bytes: each 32-bit word most significant byte
// first, words in order. b0 holds the message type (high nibble) and group.
namespace gmpi::midi {

// Message types (the high nibble of b0).
namespace packet {
inline constexpr std::uint8_t midi1ChannelVoice = 0x2; // MIDI 1.0 in a 32-bit packet
inline constexpr std::uint8_t data64 = 0x3;            // system exclusive data
inline constexpr std::uint8_t channelVoice64 = 0x4;    // MIDI 2.0 channel voice
} // namespace packet

// Status nibbles of MIDI 2.0 channel voice messages.
namespace status {
inline constexpr std::uint8_t registeredPerNoteController = 0x0;
inline constexpr std::uint8_t assignablePerNoteController = 0x1;
inline constexpr std::uint8_t registeredController = 0x2;
inline constexpr std::uint8_t assignableController = 0x3;
inline constexpr std::uint8_t noteOff = 0x8;
inline constexpr std::uint8_t noteOn = 0x9;
inline constexpr std::uint8_t polyPressure = 0xA;
inline constexpr std::uint8_t controlChange = 0xB;
inline constexpr std::uint8_t programChange = 0xC;
inline constexpr std::uint8_t channelPressure = 0xD;
inline constexpr std::uint8_t pitchBend = 0xE;
inline constexpr std::uint8_t perNotePitchBend = 0x6;
inline constexpr std::uint8_t perNoteManagement = 0xF;
} // namespace status

// MIDI 2.0's per-note messages: each names a note in its third byte, as a
// note-on does, and reaches only that note.
constexpr bool isPerNote(std::uint8_t statusNibble) noexcept {
    return statusNibble == status::registeredPerNoteController || statusNibble == status::assignablePerNoteController ||
           statusNibble == status::perNotePitchBend || statusNibble == status::polyPressure ||
           statusNibble == status::perNoteManagement;
}

// Status nibbles of system exclusive data packets.
namespace sysex {
inline constexpr std::uint8_t complete = 0x0;
inline constexpr std::uint8_t start = 0x1;
inline constexpr std::uint8_t continues = 0x2;
inline constexpr std::uint8_t end = 0x3;
} // namespace sysex

// Controller numbers, the same in MIDI 1.0 and MIDI 2.0 control changes.
namespace controller {
inline constexpr std::uint8_t dataEntryMsb = 6;
inline constexpr std::uint8_t dataEntryLsb = 38;
inline constexpr std::uint8_t holdPedal = 64;
inline constexpr std::uint8_t nonRegisteredLsb = 98;
inline constexpr std::uint8_t nonRegisteredMsb = 99;
inline constexpr std::uint8_t registeredLsb = 100;
inline constexpr std::uint8_t registeredMsb = 101;
inline constexpr std::uint8_t allSoundOff = 120; // ends every note as all notes off does, sounding at once
inline constexpr std::uint8_t allNotesOff = 123;
// A hold pedal is down while its value, as a unit value, is strictly above this.
inline constexpr float holdPedalDownAbove = 0.5f;
} // namespace controller

// The velocity of a note-off that has none of its own: MIDI 1.0's 64, as
// MIDI 2.0 scales it up (scaleUpBits).
inline constexpr std::uint16_t plainNoteOffVelocity = 0x8000;

// Size in bytes of a message of each type, as the UMP format defines it.
// At namespace scope: a table local to the function is rebuilt on the stack
// at every call.
inline constexpr std::array<std::int32_t, 16> umpSizes = {4, 4, 4, 8, 8, 16, 4, 4, 8, 8, 8, 12, 12, 16, 16, 16};
constexpr std::int32_t umpSize(std::uint8_t messageType) noexcept { return umpSizes[messageType & 0x0F]; }

constexpr std::uint8_t messageType(message_view m) noexcept { return m[0] >> 4; }
constexpr std::uint8_t statusOf(message_view m) noexcept { return m[1] >> 4; }
constexpr std::uint8_t channelOf(message_view m) noexcept { return m[1] & 0x0F; }
constexpr std::uint8_t groupOf(message_view m) noexcept { return m[0] & 0x0F; }

// Converter input already in UMP form: at least one word, type 0 to 5. The
// size table is not consulted.
constexpr bool isUmp(message_view m) noexcept { return m.count32() >= 4 && (m[0] & 0xF0) <= 0x50; }

// An 8-byte MIDI 2.0 channel voice message, and nothing else.
constexpr bool isChannelVoice64(message_view m) noexcept {
    if (m.size() < 1) {
        return false;
    }
    const std::uint8_t type = messageType(m);
    return m.size() == umpSize(type) && type == packet::channelVoice64;
}

// The 16-bit velocity of a note message; bytes 4 and 5.
constexpr std::uint16_t velocityOf(message_view m) noexcept { return static_cast<std::uint16_t>((m[4] << 8) | m[5]); }

// The second word of a 64-bit message; bytes 4 to 7.
constexpr std::uint32_t dataWordOf(message_view m) noexcept {
    return (static_cast<std::uint32_t>(m[4]) << 24) | (static_cast<std::uint32_t>(m[5]) << 16) |
           (static_cast<std::uint32_t>(m[6]) << 8) | m[7];
}

// The upper 24 bits of a controller value; bytes 4 to 6 (byte 7 is not read).
constexpr std::uint32_t controllerValueOf(message_view m) noexcept {
    return (static_cast<std::uint32_t>(m[4]) << 24) | (static_cast<std::uint32_t>(m[5]) << 16) |
           (static_cast<std::uint32_t>(m[6]) << 8);
}

// One 64-bit message, built in place and handed on as a view.
struct Packet64 {
    std::array<std::uint8_t, 8> bytes{};

    message_view view() const noexcept { return {bytes.data(), 8}; }
    bool operator==(const Packet64&) const = default;
};

// Stores one word most significant byte first. A single 32-bit store, so
// that a reader loading whole words is not held up by byte stores.
constexpr void putWord(Packet64& p, std::size_t index, std::uint32_t word) noexcept {
    if (std::is_constant_evaluated()) {
        p.bytes[index] = static_cast<std::uint8_t>(word >> 24);
        p.bytes[index + 1] = static_cast<std::uint8_t>(word >> 16);
        p.bytes[index + 2] = static_cast<std::uint8_t>(word >> 8);
        p.bytes[index + 3] = static_cast<std::uint8_t>(word);
    } else {
        const std::uint32_t stored = std::endian::native == std::endian::little ? __builtin_bswap32(word) : word;
        std::memcpy(p.bytes.data() + index, &stored, 4);
    }
}

// b0 = 0x40 | group, b1 = status << 4 | channel, then b2, b3 and a data
// word: the message's own fields first, its address last, as every builder.
constexpr Packet64 makeChannelVoice(std::uint8_t statusNibble, std::uint8_t b2, std::uint8_t b3, std::uint32_t data,
                                    Channel channel, Group group) noexcept {
    Packet64 p;
    putWord(p, 0,
            (static_cast<std::uint32_t>((packet::channelVoice64 << 4) | group.bits()) << 24) |
                (static_cast<std::uint32_t>(((statusNibble & 0x0F) << 4) | channel.bits()) << 16) |
                (static_cast<std::uint32_t>(b2) << 8) | b3);
    putWord(p, 4, data);
    return p;
}

// Note messages carry no attribute: type and data are 0.
constexpr Packet64 makeNoteOn(std::uint8_t note, std::uint16_t velocity, Channel channel, Group group) noexcept {
    return makeChannelVoice(status::noteOn, note, 0, static_cast<std::uint32_t>(velocity) << 16, channel, group);
}

constexpr Packet64 makeNoteOff(std::uint8_t note, std::uint16_t velocity, Channel channel, Group group) noexcept {
    return makeChannelVoice(status::noteOff, note, 0, static_cast<std::uint32_t>(velocity) << 16, channel, group);
}

// value is a unit value in [0, 4).
constexpr Packet64 makeControlChange(std::uint8_t controller, float value, Channel channel, Group group) noexcept {
    return makeChannelVoice(status::controlChange, controller, 0, unitTo32(value), channel, group);
}

} // namespace gmpi::midi
