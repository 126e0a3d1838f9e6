/*
 * Turns one channel voice packet into the MIDI 1.0 messages that carry it, held in a fixed-size
 * value. midi1Of takes the four-byte MIDI 1.0 packet first, then admits only 64-bit channel voice
 * messages and chooses by status. toMidi1 copies the same result into byte vectors. A count of 0
 * means that the message has no translation here.
 */
#include "midi/midi2_to_midi1.h"

#include "midi/ump.h"

using namespace gmpi::midi;
namespace midi1 = gmpi::midi1;

namespace {

// Keeps bit 7 clear, so that a data byte can't be read as a status byte.
std::uint8_t byte7(std::uint32_t value) { return static_cast<std::uint8_t>(value & 0x7F); }

Midi1Messages one(midi1::Message message) {
    Midi1Messages out;
    out.messages[0] = message;
    out.count = 1;
    return out;
}

} // namespace

std::vector<std::vector<std::uint8_t>> toMidi1(message_view m) {
    const Midi1Messages messages = midi1Of(m);
    std::vector<std::vector<std::uint8_t>> out;
    for (std::size_t i = 0; i < messages.count; ++i) {
        const Midi1Messages::Message& message = messages.messages[i];
        out.emplace_back(message.bytes.begin(), message.bytes.begin() + message.size);
    }
    return out;
}

Midi1Messages midi1Of(message_view m) noexcept {
    if (m.size() == 4 && messageType(m) == packet::midi1ChannelVoice) {
        if (!midi1::isChannelStatus(m[1])) {
            return {};
        }
        return one(midi1::makeChannelMessage(m[1], m[2], m[3], midi1::Channel(m[1] & 0x0F)));
    }
    if (!isChannelVoice64(m)) {
        return {};
    }
    const midi1::Channel channel(channelOf(m));
    const std::uint32_t value = dataWordOf(m);
    const std::uint8_t b2 = byte7(m[2]);
    switch (statusOf(m)) {
    case status::noteOff: return one(midi1::makeNoteOff(b2, byte7(velocityOf(m) >> 9), channel));
    case status::noteOn: {
        // A note-on whose scaled velocity is 0 is sent with 1, so it stays a note-on.
        const std::uint8_t velocity = byte7(velocityOf(m) >> 9);
        // Velocities below 0x0200 shift down to 0, which MIDI 1.0 would read as a note-off; 0x8000
        // gives 64.
        return one(midi1::makeNoteOn(b2, velocity == 0 ? std::uint8_t{1} : velocity, channel));
    }
    case status::polyPressure: return one(midi1::makePolyPressure(b2, byte7(value >> 25), channel));
    case status::controlChange: return one(midi1::makeControlChange(b2, byte7(value >> 25), channel));
    case status::programChange: return one(midi1::makeProgramChange(byte7(m[4]), channel));
    case status::channelPressure: return one(midi1::makeChannelPressure(byte7(value >> 25), channel));
    case status::pitchBend: {
        // The top 14 bits remain: the centre 0x80000000 becomes 0x2000, the MIDI 1.0 centre.
        return one(midi1::makePitchBend(static_cast<std::uint16_t>(value >> 18), channel));
    }
    case status::registeredController:
    case status::assignableController: {
        // Parameter number, then the 14-bit value as data entry MSB and LSB.
        const bool registered = statusOf(m) == status::registeredController;
        // For 0x80000000 this is 8192, sent as MSB 64 and LSB 0.
        const std::uint32_t entry = value >> 18;
        Midi1Messages out;
        out.messages[0] = midi1::makeControlChange(
            registered ? controller::registeredMsb : controller::nonRegisteredMsb, byte7(m[2]), channel);
        out.messages[1] = midi1::makeControlChange(
            registered ? controller::registeredLsb : controller::nonRegisteredLsb, byte7(m[3]), channel);
        // The parameter number has to go before these two, because a receiver applies data entry
        // to the parameter already selected.
        out.messages[2] = midi1::makeControlChange(controller::dataEntryMsb, byte7(entry >> 7), channel);
        out.messages[3] = midi1::makeControlChange(controller::dataEntryLsb, byte7(entry), channel);
        out.count = 4;
        return out;
    }
    default: return {};
    }
}
