#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "midi/address.h"
#include "midi/message_view.h"
#include "midi/midi1.h"
#include "midi/ump.h"

namespace gmpi::midi {

// A note-on or a note-off, read from any form a stream carries: MIDI 1.0
// bytes (in group 0), MIDI 1.0 in a 32-bit packet (in its group), or a MIDI
// 2.0 channel voice packet. A MIDI 1.0 note-on of velocity 0 is a note-off;
// a MIDI 2.0 note-on is on whatever its velocity. The one reader of notes
// that the layer, the validator and the tests share.
struct NoteMessage {
    bool on;
    Group group;
    Channel channel;
    std::uint8_t note; // its low seven bits
};

constexpr std::optional<NoteMessage> noteMessageOf(std::span<const std::uint8_t> message,
                                                   Group group = Group(0)) noexcept {
    if (message.empty()) {
        return std::nullopt;
    }
    if (midi1::isStatus(message[0])) {
        if (!midi1::isNoteOn(message) && !midi1::isNoteOff(message)) {
            return std::nullopt;
        }
        return NoteMessage{midi1::isNoteOn(message), group, Channel(midi1::channelOf(message)),
                           static_cast<std::uint8_t>(message[1] & 0x7F)};
    }
    const message_view packet(message.data(), static_cast<std::int32_t>(message.size()));
    if (messageType(packet) == packet::midi1ChannelVoice && message.size() == 4) {
        return noteMessageOf(message.subspan(1), Group(groupOf(packet)));
    }
    if (!isChannelVoice64(packet) || (statusOf(packet) != status::noteOn && statusOf(packet) != status::noteOff)) {
        return std::nullopt;
    }
    return NoteMessage{statusOf(packet) == status::noteOn, Group(groupOf(packet)), Channel(channelOf(packet)),
                       static_cast<std::uint8_t>(message[2] & 0x7F)};
}

} // namespace gmpi::midi
