/*
 * Hands each incoming message to a converter whose output returns through deliver on its way to
 * the sink. For a MIDI 1.0 packet, processMidi stores the group in packetGroup first, and deliver
 * writes it into what comes out. This relies on the converter calling deliver before its own
 * processMidi returns.
 */
#include "midi/midi2_input.h"

#include <algorithm>
#include <utility>

#include "midi/ump.h"

namespace gmpi::midi {

// The lambda holds this object's address, which a copied converter would go on using.
Midi2Input::Midi2Input(Sink sink)
        : sink(std::move(sink)), converter([this](message_view message, int timestamp) { deliver(message, timestamp); },
                                           Midi1ToMidi2Converter::Upscaling::MinCentreMax) {}

void Midi2Input::processMidi(message_view message, std::int32_t timestamp) {
    const std::int32_t count = message.count32();
    // MIDI 1.0 in a 32-bit packet: its bytes go through the converter as
    // MIDI 1.0 bytes do, and what comes out keeps the packet's group.
    if (count >= 4 && messageType(message) == packet::midi1ChannelVoice && (message[1] & 0x80) != 0) {
        const std::uint8_t kind = message[1] >> 4;
        const std::int32_t length = (kind == 0xC || kind == 0xD) ? 2 : 3;
        packetGroup = groupOf(message);
        converter.processMidi(message_view(message.data() + 1, length), timestamp);
        // Left set, it would also stamp this group on later messages that belong to group 0.
        packetGroup = 0;
        return;
    }
    converter.processMidi(message, timestamp);
}

void Midi2Input::deliver(message_view message, std::int32_t timestamp) {
    if (packetGroup == 0 || message.count32() < 4) {
        sink(message, timestamp);
        return;
    }
    std::array<std::uint8_t, 16> regrouped{};
    const auto size = static_cast<std::size_t>(std::min<std::int32_t>(message.count32(), 16));
    std::copy(message.data(), message.data() + size, regrouped.begin());
    regrouped[0] = static_cast<std::uint8_t>((regrouped[0] & 0xF0) | packetGroup);
    sink(message_view(regrouped.data(), static_cast<std::int32_t>(size)), timestamp);
}

} // namespace gmpi::midi
