#include "midi/midi2_to_midi1.h"

#include "midi/ump.h"

using namespace gmpi::midi;

namespace {

std::uint8_t byte7(std::uint32_t value) { return static_cast<std::uint8_t>(value & 0x7F); }

Midi1Messages two(std::uint8_t status, std::uint8_t data) {
    Midi1Messages out;
    out.messages[0] = {{status, data, 0}, 2};
    out.count = 1;
    return out;
}

Midi1Messages three(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    Midi1Messages out;
    out.messages[0] = {{status, data1, data2}, 3};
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
    if (m.size() == 4 && messageType(m) == 0x2) {
        const std::uint8_t status = m[1];
        if ((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0) {
            return two(status, byte7(m[2]));
        }
        return three(status, byte7(m[2]), byte7(m[3]));
    }
    if (!isChannelVoice64(m)) {
        return {};
    }
    const std::uint8_t channel = channelOf(m);
    const std::uint32_t value = dataWordOf(m);
    const std::uint8_t b2 = byte7(m[2]);
    switch (statusOf(m)) {
    case status::noteOff:
        return three(static_cast<std::uint8_t>(0x80 | channel), b2, byte7(velocityOf(m) >> 9));
    case status::noteOn: {
        // A note-on whose scaled velocity is 0 is sent with 1, so it stays a note-on.
        const std::uint8_t velocity = byte7(velocityOf(m) >> 9);
        return three(static_cast<std::uint8_t>(0x90 | channel), b2, velocity == 0 ? std::uint8_t{1} : velocity);
    }
    case status::polyPressure:
        return three(static_cast<std::uint8_t>(0xA0 | channel), b2, byte7(value >> 25));
    case status::controlChange:
        return three(static_cast<std::uint8_t>(0xB0 | channel), b2, byte7(value >> 25));
    case status::programChange:
        return two(static_cast<std::uint8_t>(0xC0 | channel), byte7(m[4]));
    case status::channelPressure:
        return two(static_cast<std::uint8_t>(0xD0 | channel), byte7(value >> 25));
    case status::pitchBend: {
        const std::uint32_t bend = value >> 18;
        return three(static_cast<std::uint8_t>(0xE0 | channel), byte7(bend), byte7(bend >> 7));
    }
    case status::registeredController:
    case status::assignableController: {
        // Parameter number, then the 14-bit value as data entry MSB and LSB.
        const bool registered = statusOf(m) == status::registeredController;
        const auto cc = static_cast<std::uint8_t>(0xB0 | channel);
        const std::uint32_t entry = value >> 18;
        Midi1Messages out;
        out.messages[0] = {{cc, registered ? controller::registeredMsb : controller::nonRegisteredMsb, byte7(m[2])}, 3};
        out.messages[1] = {{cc, registered ? controller::registeredLsb : controller::nonRegisteredLsb, byte7(m[3])}, 3};
        out.messages[2] = {{cc, controller::dataEntryMsb, byte7(entry >> 7)}, 3};
        out.messages[3] = {{cc, controller::dataEntryLsb, byte7(entry)}, 3};
        out.count = 4;
        return out;
    }
    default:
        return {};
    }
}
