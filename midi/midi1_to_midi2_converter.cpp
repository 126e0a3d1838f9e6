#include "midi/midi1_to_midi2_converter.h"

#include <algorithm>
#include <utility>

#include "midi/scaling.h"
#include "midi/ump.h"

namespace gmpi::midi {

namespace {

// MIDI 1.0 bytes carry no group: what they become is in the first.
constexpr Group firstGroup{0};

// A 14-bit number whose MSB (bits 13 to 7) or LSB (bits 6 to 0) is replaced.
// From the marker 0xFFFF the half kept reads as 127.
constexpr std::uint16_t withMsb(std::uint16_t old, std::uint8_t msb) noexcept {
    return static_cast<std::uint16_t>(msb * 128 + (old & 0x7F));
}
constexpr std::uint16_t withLsb(std::uint16_t old, std::uint8_t lsb) noexcept {
    return static_cast<std::uint16_t>((old & 0x3F80) + lsb);
}

} // namespace

// The 7-bit scalings of every byte value, computed at compile time by the same
// single-precision functions (tests compare them with the run-time results),
// so that converting a note or a pressure is a load.
struct Midi1ToMidi2Converter::Scaled {
    std::array<std::uint16_t, 256> velocity;
    std::array<std::uint32_t, 256> value;
};

namespace {

constexpr Midi1ToMidi2Converter::Scaled multiplied = [] {
    Midi1ToMidi2Converter::Scaled table{};
    for (int d = 0; d < 256; ++d) {
        table.velocity[d] = velocity7To16(static_cast<std::uint8_t>(d));
        table.value[d] = value7To32(static_cast<std::uint8_t>(d));
    }
    return table;
}();
static_assert(multiplied.velocity[64] == 0x8101 && multiplied.value[127] == 0xFFFFFFFF);
// A control change's value through its unit value is the same table, so a
// controller is a load too.
static_assert([] {
    for (int d = 0; d < 256; ++d) {
        if (unitTo32(controller7ToUnit(static_cast<std::uint8_t>(d))) != multiplied.value[d]) {
            return false;
        }
    }
    return true;
}());

// The data bytes' seven bits, as every MIDI 2.0 translation takes them.
constexpr Midi1ToMidi2Converter::Scaled minCentreMax = [] {
    Midi1ToMidi2Converter::Scaled table{};
    for (int d = 0; d < 256; ++d) {
        table.velocity[d] = static_cast<std::uint16_t>(scaleUpBits(static_cast<std::uint32_t>(d & 0x7F), 7, 16));
        table.value[d] = scaleUpBits(static_cast<std::uint32_t>(d & 0x7F), 7, 32);
    }
    return table;
}();
static_assert(minCentreMax.velocity[64] == 0x8000 && minCentreMax.velocity[127] == 0xFFFF &&
              minCentreMax.value[64] == 0x80000000u && minCentreMax.value[127] == 0xFFFFFFFFu);

// Bytes a MIDI 1.0 channel message of this status needs, its status byte included.
constexpr std::int32_t midi1Length(std::uint8_t statusNibble) noexcept {
    return (statusNibble == 0xC || statusNibble == 0xD) ? 2 : 3;
}

} // namespace

Midi1ToMidi2Converter::Midi1ToMidi2Converter(Sink sink, Upscaling upscaling)
        : sink(std::move(sink)), scaled(upscaling == Upscaling::Multiply ? &multiplied : &minCentreMax),
          upscaling(upscaling) {
    registeredParameterNumber.fill(noParameter);
    nonRegisteredParameterNumber.fill(noParameter);
}

void Midi1ToMidi2Converter::processMidi(message_view message, std::int32_t timestamp) {
    const std::int32_t count = message.count32();
    if (count < 1) {
        return;
    }
    if (isUmp(message)) {
        sink(message, timestamp);
        return;
    }

    const std::uint8_t first = message[0];
    if (first == 0xF0) {
        systemExclusive(message, timestamp);
        return;
    }
    if (first < 0x80 || first > 0xEF) {
        return; // a data byte where a status belongs; system common and real time
    }

    std::uint8_t statusNibble = first >> 4;
    const std::uint8_t channel = first & 0x0F;
    const std::int32_t length = midi1Length(statusNibble);
    if (count < length) {
        return; // shorter than its message: nothing is read beyond the view
    }
    const std::uint8_t d1 = message[1];
    const std::uint8_t d2 = length == 3 ? message[2] : 0;
    // A note-on with velocity 0 is a note-off. Written without a branch: note-ons
    // and note-offs alternate unpredictably in a performance.
    statusNibble = static_cast<std::uint8_t>(statusNibble - ((statusNibble == status::noteOn) & (d2 == 0)));

    if (statusNibble <= status::noteOn) { // most of a performance
        sink(makeChannelVoice(statusNibble, d1, 0, static_cast<std::uint32_t>(scaled->velocity[d2]) << 16,
                              Channel(channel), firstGroup)
                 .view(),
             timestamp);
        return;
    }
    otherChannelMessage(statusNibble, channel, d1, d2, timestamp);
}

// Out of line, so that the notes' path above stays short.
void Midi1ToMidi2Converter::otherChannelMessage(std::uint8_t statusNibble, std::uint8_t channel, std::uint8_t d1,
                                                std::uint8_t d2, std::int32_t timestamp) {
    Packet64 out;
    switch (statusNibble) {
    case status::polyPressure:
        out = makeChannelVoice(status::polyPressure, d1, 0, scaled->value[d2], Channel(channel), firstGroup);
        break;
    case status::controlChange: controlChange(channel, d1, d2, timestamp); return;
    case status::programChange:
        // Option flags 0: no bank. The program number goes in b4.
        out = makeChannelVoice(status::programChange, 0, 0, static_cast<std::uint32_t>(d1 & 0x7F) << 24,
                               Channel(channel), firstGroup);
        break;
    case status::channelPressure:
        out = makeChannelVoice(status::channelPressure, 0, 0, scaled->value[d1], Channel(channel), firstGroup);
        break;
    default: { // pitch bend
        const auto bend = static_cast<std::uint16_t>(d2 * 128 + d1);
        out = makeChannelVoice(status::pitchBend, 0, 0,
                               upscaling == Upscaling::Multiply ? pitchBend14To32(bend)
                                                                : scaleUpBits(bend & 0x3FFFu, 14, 32),
                               Channel(channel), firstGroup);
        break;
    }
    }
    sink(out.view(), timestamp);
}

void Midi1ToMidi2Converter::controlChange(std::uint8_t channel, std::uint8_t controller, std::uint8_t value,
                                          std::int32_t timestamp) {
    std::uint16_t& registered = registeredParameterNumber[channel];
    std::uint16_t& nonRegistered = nonRegisteredParameterNumber[channel];
    switch (controller) {
    case controller::registeredMsb:
        registered = withMsb(registered, value);
        nonRegistered = noParameter;
        return;
    case controller::registeredLsb:
        registered = withLsb(registered, value);
        nonRegistered = noParameter;
        return;
    case controller::nonRegisteredMsb:
        nonRegistered = withMsb(nonRegistered, value);
        registered = noParameter;
        return;
    case controller::nonRegisteredLsb:
        nonRegistered = withLsb(nonRegistered, value);
        registered = noParameter;
        return;
    case controller::dataEntryMsb:
        dataEntryValue = withMsb(dataEntryValue, value);
        dataEntryMessage(channel, timestamp);
        return;
    case controller::dataEntryLsb:
        dataEntryValue = withLsb(dataEntryValue, value);
        dataEntryMessage(channel, timestamp);
        return;
    default:
        sink(makeChannelVoice(status::controlChange, controller, 0, scaled->value[value], Channel(channel), firstGroup)
                 .view(),
             timestamp);
        return;
    }
}

// With no parameter selected on the channel, the message still goes out as
// an assignable controller for the marker 0xFFFF, which shows as bank 127,
// index 127: MIDI 1.0's null parameter, which receivers ignore.
void Midi1ToMidi2Converter::dataEntryMessage(std::uint8_t channel, std::int32_t timestamp) {
    const std::uint32_t value32 = scaleUpBits(dataEntryValue, 14, 32);
    const std::uint16_t registered = registeredParameterNumber[channel];
    const bool isRegistered = registered != noParameter;
    const std::uint16_t number = isRegistered ? registered : nonRegisteredParameterNumber[channel];
    const auto bank = static_cast<std::uint8_t>((number >> 7) & 0x7F);
    const auto index = static_cast<std::uint8_t>(number & 0x7F);
    const std::uint8_t kind = isRegistered ? status::registeredController : status::assignableController;
    sink(makeChannelVoice(kind, bank, index, value32, Channel(channel), firstGroup).view(), timestamp);
}

// The data bytes lie between 0xF0 and the last byte, which is taken to be
// the closing 0xF7 and not examined.
void Midi1ToMidi2Converter::systemExclusive(message_view message, std::int32_t timestamp) {
    std::int32_t remaining = message.count32() - 2;
    const std::uint8_t* next = message.data() + 1;
    bool firstPacket = true;
    while (remaining > 0) {
        const std::int32_t length = std::min(remaining, 6);
        std::uint8_t packetStatus;
        if (firstPacket) {
            packetStatus = remaining <= 6 ? sysex::complete : sysex::start;
        } else {
            packetStatus = remaining <= 6 ? sysex::end : sysex::continues;
        }
        Packet64 packet;
        packet.bytes[0] = packet::data64 << 4;
        packet.bytes[1] = static_cast<std::uint8_t>((packetStatus << 4) | length);
        std::copy_n(next, length, packet.bytes.begin() + 2);
        sink(packet.view(), timestamp);
        next += length;
        remaining -= length;
        firstPacket = false;
    }
}

} // namespace gmpi::midi
