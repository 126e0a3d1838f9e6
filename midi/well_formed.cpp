/*
 * Decides whether a byte span holds exactly one valid MIDI message, and reports the first fault
 * found with its position or the expected size. The first byte picks the path: a packet has its
 * size checked before its fields, system exclusive is scanned to its end, and other MIDI 1.0
 * messages go through status, length and data bytes in that order. Nothing is stored between
 * calls.
 */
#include "midi/well_formed.h"

#include "midi/midi1.h"
#include "midi/ump.h"

namespace gmpi::midi {

namespace {

constexpr MessageCheck fault(MessageFault what, std::size_t at = 0, std::size_t size = 0) noexcept {
    return {what, at, size};
}

// A packet of the right size, field by field.
MessageCheck checkPacket(std::span<const std::uint8_t> bytes) noexcept {
    // Bytes 1 to 3 can be read unchecked: the caller has matched the size to the type, and the
    // smallest packet is 4 bytes.
    switch (bytes[0] >> 4) {
    case 0x6:
    case 0x7:
    case 0x8:
    case 0x9:
    case 0xA:
    case 0xB:
    case 0xC:
    case 0xE: return fault(MessageFault::reservedPacketType, 0);
    case packet::midi1ChannelVoice:
        if (!midi1::isChannelStatus(bytes[1])) {
            return fault(MessageFault::midi1PacketStatus, 1);
        }
        if (bytes[2] >= 0x80 || bytes[3] >= 0x80) {
            return fault(MessageFault::midi1PacketData, bytes[2] >= 0x80 ? 2 : 3);
        }
        return {};
    case packet::channelVoice64: {
        const int statusNibble = bytes[1] >> 4;
        // Program change, pressure and bend have no such field; a per-note
        // controller's index has 8 bits.
        const bool sevenBits = statusNibble != status::programChange && statusNibble != status::channelPressure &&
                               statusNibble != status::pitchBend;
        // In these statuses byte 2 is a bank or controller and byte 3 an index, both 7-bit;
        // elsewhere byte 3 may use all 8 bits, so it is not tested.
        const bool bankAndIndex = statusNibble >= 0x2 && statusNibble <= 0x5;
        if (sevenBits && bytes[2] >= 0x80) {
            return fault(MessageFault::midi2FieldPast7Bits, 2);
        }
        if (sevenBits && bankAndIndex && bytes[3] >= 0x80) {
            return fault(MessageFault::midi2FieldPast7Bits, 3);
        }
        return {};
    }
    // The remaining types are accepted on their size alone.
    default: return {};
    }
}

// F4, F5, F9 and FD are undefined; F7 only ends system exclusive.
constexpr bool beginsNoMessage(std::uint8_t status) noexcept {
    return status == 0xF4 || status == 0xF5 || status == 0xF9 || status == 0xFD ||
           status == midi1::status::endOfExclusive;
}

} // namespace

MessageCheck checkMessage(std::span<const std::uint8_t> bytes) noexcept {
    if (bytes.empty()) {
        return fault(MessageFault::empty);
    }
    if (!midi1::isStatus(bytes[0])) {
        const auto size = static_cast<std::size_t>(umpSize(static_cast<std::uint8_t>(bytes[0] >> 4)));
        if (bytes.size() != size) {
            return fault(MessageFault::packetSize, 0, size);
        }
        return checkPacket(bytes);
    }
    if (bytes[0] == midi1::status::systemExclusive) {
        // Stops before the last byte, which the next test judges: F0 01 F7 passes, F0 90 F7 faults
        // at 1, and F0 01 02 is unended at 2.
        for (std::size_t i = 1; i + 1 < bytes.size(); ++i) {
            if (midi1::isStatus(bytes[i])) {
                return fault(MessageFault::exclusiveByteInside, i);
            }
        }
        if (bytes.size() < 2 || bytes.back() != midi1::status::endOfExclusive) {
            return fault(MessageFault::exclusiveNotEnded, bytes.size() - 1);
        }
        return {};
    }
    const int length = midi1::messageLength(bytes[0]);
    // Tested before the length, so that the cast below never sees a negative value.
    if (length <= 0 || beginsNoMessage(bytes[0])) {
        return fault(MessageFault::noMessageStatus, 0);
    }
    if (bytes.size() != static_cast<std::size_t>(length)) {
        return fault(MessageFault::midi1Length, 0, static_cast<std::size_t>(length));
    }
    for (std::size_t i = 1; i < bytes.size(); ++i) {
        if (midi1::isStatus(bytes[i])) {
            return fault(MessageFault::dataAbove127, i);
        }
    }
    return {};
}

} // namespace gmpi::midi
