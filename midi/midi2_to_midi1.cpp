#include "midi/midi2_to_midi1.h"

#include "midi/ump.h"

using namespace gmpi::midi;

namespace {

std::uint8_t byte7(std::uint32_t value) { return static_cast<std::uint8_t>(value & 0x7F); }

} // namespace

std::vector<std::vector<std::uint8_t>> toMidi1(message_view m) {
    if (m.size() == 4 && messageType(m) == 0x2) {
        const std::uint8_t status = m[1];
        if ((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0) {
            return {{status, byte7(m[2])}};
        }
        return {{status, byte7(m[2]), byte7(m[3])}};
    }
    if (!isChannelVoice64(m)) {
        return {};
    }
    const std::uint8_t channel = channelOf(m);
    const std::uint32_t value = dataWordOf(m);
    const std::uint8_t b2 = byte7(m[2]);
    switch (statusOf(m)) {
    case status::noteOff:
        return {{static_cast<std::uint8_t>(0x80 | channel), b2, byte7(velocityOf(m) >> 9)}};
    case status::noteOn: {
        // A note-on whose scaled velocity is 0 is sent with 1, so it stays a note-on.
        const std::uint8_t velocity = byte7(velocityOf(m) >> 9);
        return {{static_cast<std::uint8_t>(0x90 | channel), b2, velocity == 0 ? std::uint8_t{1} : velocity}};
    }
    case status::polyPressure:
        return {{static_cast<std::uint8_t>(0xA0 | channel), b2, byte7(value >> 25)}};
    case status::controlChange:
        return {{static_cast<std::uint8_t>(0xB0 | channel), b2, byte7(value >> 25)}};
    case status::programChange:
        return {{static_cast<std::uint8_t>(0xC0 | channel), byte7(m[4])}};
    case status::channelPressure:
        return {{static_cast<std::uint8_t>(0xD0 | channel), byte7(value >> 25)}};
    case status::pitchBend: {
        const std::uint32_t bend = value >> 18;
        return {{static_cast<std::uint8_t>(0xE0 | channel), byte7(bend), byte7(bend >> 7)}};
    }
    case status::registeredController:
    case status::assignableController: {
        // Parameter number, then the 14-bit value as data entry MSB and LSB.
        const bool registered = statusOf(m) == status::registeredController;
        const auto cc = static_cast<std::uint8_t>(0xB0 | channel);
        const std::uint32_t entry = value >> 18;
        return {{cc, registered ? controller::registeredMsb : controller::nonRegisteredMsb, byte7(m[2])},
                {cc, registered ? controller::registeredLsb : controller::nonRegisteredLsb, byte7(m[3])},
                {cc, controller::dataEntryMsb, byte7(entry >> 7)},
                {cc, controller::dataEntryLsb, byte7(entry)}};
    }
    default:
        return {};
    }
}
