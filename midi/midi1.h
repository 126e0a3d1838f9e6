#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <span>

#include "midi/address.h"

// MIDI 1.0 messages as bytes: a status byte, then its data bytes. Builders
// return the message as a value; predicates are true only for a whole
// message of their kind, so they never read past its bytes.
namespace gmpi::midi1 {

using Bytes = std::span<const std::uint8_t>;

// Status bytes: the high nibble of a channel message (its low nibble is the
// channel), the whole byte of a system message.
namespace status {
inline constexpr std::uint8_t noteOff = 0x80;
inline constexpr std::uint8_t noteOn = 0x90;
inline constexpr std::uint8_t polyPressure = 0xA0;
inline constexpr std::uint8_t controlChange = 0xB0;
inline constexpr std::uint8_t programChange = 0xC0;
inline constexpr std::uint8_t channelPressure = 0xD0;
inline constexpr std::uint8_t pitchBend = 0xE0;
inline constexpr std::uint8_t systemExclusive = 0xF0;
inline constexpr std::uint8_t endOfExclusive = 0xF7;
inline constexpr std::uint8_t timingClock = 0xF8;
inline constexpr std::uint8_t start = 0xFA;
inline constexpr std::uint8_t resume = 0xFB; // "Continue"
inline constexpr std::uint8_t stop = 0xFC;
} // namespace status

constexpr bool isStatus(std::uint8_t byte) noexcept { return byte >= 0x80; }
constexpr bool isChannelStatus(std::uint8_t byte) noexcept { return byte >= 0x80 && byte < 0xF0; }
constexpr bool isRealTimeStatus(std::uint8_t byte) noexcept { return byte >= 0xF8; }

// A channel message's kind without its channel; a system status as it is.
constexpr std::uint8_t kindOf(std::uint8_t statusByte) noexcept {
    return isChannelStatus(statusByte) ? static_cast<std::uint8_t>(statusByte & 0xF0) : statusByte;
}

// Bytes of the message that this status begins, the status included: 0 for
// a data byte, and for system exclusive, which its end byte (F7) closes.
constexpr int messageLength(std::uint8_t statusByte) noexcept {
    if (!isStatus(statusByte)) {
        return 0;
    }
    if (isChannelStatus(statusByte)) {
        const std::uint8_t kind = kindOf(statusByte);
        return kind == status::programChange || kind == status::channelPressure ? 2 : 3;
    }
    switch (statusByte) {
    case status::systemExclusive: return 0;
    case 0xF1: // time code quarter frame
    case 0xF3: // song select
        return 2;
    case 0xF2: // song position
        return 3;
    default: // tune request, end of exclusive, real time, undefined
        return 1;
    }
}

// The status with its channel (0 to 15) replaced; a system status unchanged.
constexpr std::uint8_t withChannel(std::uint8_t statusByte, std::uint8_t channel) noexcept {
    return isChannelStatus(statusByte) ? static_cast<std::uint8_t>((statusByte & 0xF0) | (channel & 0x0F)) : statusByte;
}

constexpr bool isChannelMessage(Bytes m) noexcept {
    return !m.empty() && isChannelStatus(m[0]) && m.size() >= static_cast<std::size_t>(messageLength(m[0]));
}
constexpr bool isRealTime(Bytes m) noexcept { return m.size() == 1 && isRealTimeStatus(m[0]); }
constexpr bool isSystemExclusive(Bytes m) noexcept {
    return m.size() >= 2 && m.front() == status::systemExclusive && m.back() == status::endOfExclusive;
}

constexpr bool isKind(Bytes m, std::uint8_t kind) noexcept { return isChannelMessage(m) && kindOf(m[0]) == kind; }
// A note-on with velocity 0 is a note-off.
constexpr bool isNoteOn(Bytes m) noexcept { return isKind(m, status::noteOn) && m[2] > 0; }
constexpr bool isNoteOff(Bytes m) noexcept {
    return isKind(m, status::noteOff) || (isKind(m, status::noteOn) && m[2] == 0);
}
constexpr bool isControlChange(Bytes m) noexcept { return isKind(m, status::controlChange); }

// Fields of a channel message; each asserts the kind it reads.
constexpr std::uint8_t channelOf(Bytes m) noexcept {
    assert(isChannelMessage(m));
    return m[0] & 0x0F;
}
constexpr std::uint8_t noteOf(Bytes m) noexcept {
    assert(isNoteOn(m) || isNoteOff(m) || isKind(m, status::polyPressure));
    return m[1];
}
constexpr std::uint8_t velocityOf(Bytes m) noexcept {
    assert(isNoteOn(m) || isNoteOff(m));
    return m[2];
}
constexpr std::uint8_t controllerOf(Bytes m) noexcept {
    assert(isControlChange(m));
    return m[1];
}
constexpr std::uint8_t controllerValueOf(Bytes m) noexcept {
    assert(isControlChange(m));
    return m[2];
}
// Pitch bend's 14 bits, 8192 at the centre.
constexpr std::uint16_t pitchBendOf(Bytes m) noexcept {
    assert(isKind(m, status::pitchBend));
    return static_cast<std::uint16_t>(((m[2] & 0x7F) << 7) | (m[1] & 0x7F));
}

// One message of at most three bytes.
struct Message {
    std::array<std::uint8_t, 3> bytes{};
    std::uint8_t size = 0;

    constexpr Bytes view() const noexcept { return {bytes.data(), size}; }
    bool operator==(const Message&) const = default;
};

using midi::Channel;

// The message's own fields first, its channel last; data bytes are masked
// to 7 bits and the channel to 4.
constexpr Message makeChannelMessage(std::uint8_t kind, std::uint8_t data1, std::uint8_t data2,
                                     Channel channel) noexcept {
    const auto statusByte = static_cast<std::uint8_t>((kind & 0xF0) | channel.bits());
    return {{statusByte, static_cast<std::uint8_t>(data1 & 0x7F), static_cast<std::uint8_t>(data2 & 0x7F)},
            static_cast<std::uint8_t>(messageLength(statusByte))};
}
constexpr Message makeNoteOn(std::uint8_t note, std::uint8_t velocity, Channel channel) noexcept {
    return makeChannelMessage(status::noteOn, note, velocity, channel);
}
constexpr Message makeNoteOff(std::uint8_t note, std::uint8_t velocity, Channel channel) noexcept {
    return makeChannelMessage(status::noteOff, note, velocity, channel);
}
constexpr Message makePolyPressure(std::uint8_t note, std::uint8_t value, Channel channel) noexcept {
    return makeChannelMessage(status::polyPressure, note, value, channel);
}
constexpr Message makeControlChange(std::uint8_t controller, std::uint8_t value, Channel channel) noexcept {
    return makeChannelMessage(status::controlChange, controller, value, channel);
}
constexpr Message makeProgramChange(std::uint8_t program, Channel channel) noexcept {
    return makeChannelMessage(status::programChange, program, 0, channel);
}
constexpr Message makeChannelPressure(std::uint8_t value, Channel channel) noexcept {
    return makeChannelMessage(status::channelPressure, value, 0, channel);
}
// bend: 14 bits, 8192 at the centre.
constexpr Message makePitchBend(std::uint16_t bend, Channel channel) noexcept {
    return makeChannelMessage(status::pitchBend, static_cast<std::uint8_t>(bend & 0x7F),
                              static_cast<std::uint8_t>((bend >> 7) & 0x7F), channel);
}

} // namespace gmpi::midi1
