/*
 * Follows which notes sound and which hold pedals are down, by group and channel, and reports what
 * each message changed. follow tries a message as a note first and then as a controller, whichever
 * form it comes in. note and controller update the shared state: two 64-bit words of notes for a
 * channel, a pedal bit, and count, which has to equal the number of note bits set.
 */
#include "midi/note_tracker.h"

#include "midi/midi1.h"
#include "midi/note_message.h"
#include "midi/ump.h"

namespace gmpi::midi {

NoteTracker::Seen NoteTracker::follow(std::span<const std::uint8_t> message) noexcept {
    if (const std::optional<NoteMessage> seen = noteMessageOf(message)) {
        return note(seen->on, seen->note, seen->channel, seen->group);
    }
    if (message.empty()) {
        return {};
    }
    if (midi1::isStatus(message[0])) {
        return midi1Controller(message, Group(0));
    }
    const message_view packet(message.data(), static_cast<std::int32_t>(message.size()));
    if (messageType(packet) == packet::midi1ChannelVoice && message.size() == 4) {
        return midi1Controller(message.subspan(1), Group(groupOf(packet)));
    }
    // A controller index past seven bits is no controller at all: not 120
    // or 123 by its low bits.
    if (!isChannelVoice64(packet) || statusOf(packet) != status::controlChange || message[2] > 127) {
        return {};
    }
    // The value's top byte decides: 0x80 and up is the upper half of the 32-bit range, as 64 and
    // up is of the 7-bit one.
    return controller(message[2], message[4] >= 0x80, Channel(channelOf(packet)), Group(groupOf(packet)));
}

NoteTracker::Seen NoteTracker::midi1Controller(std::span<const std::uint8_t> m, Group group) noexcept {
    if (!midi1::isControlChange(m)) {
        return {};
    }
    return controller(midi1::controllerOf(m), midi1::controllerValueOf(m) >= 64, Channel(midi1::channelOf(m)), group);
}

NoteTracker::Seen NoteTracker::note(bool on, std::uint8_t number, Channel channel, Group group) noexcept {
    // Note 70 is bit 6 of the second word.
    std::uint64_t& word = bits[slot(channel, group) * 2 + (number >> 6 & 1)];
    const std::uint64_t bit = std::uint64_t{1} << (number & 63);
    const bool was = (word & bit) != 0;
    Change change;
    if (on) {
        change = was ? Change::secondNoteOn : Change::noteOn;
        word |= bit;
        // A repeated note-on isn't counted again, so a single note-off ends the note and a second
        // one is stray.
        count += was ? 0 : 1;
    } else {
        change = was ? Change::noteOff : Change::strayNoteOff;
        word &= ~bit;
        count -= was ? 1 : 0;
    }
    return {change, group.bits(), channel.bits(), number};
}

NoteTracker::Seen NoteTracker::controller(std::uint8_t number, bool high, Channel channel, Group group) noexcept {
    if (number == controller::holdPedal) {
        // One bit per channel in the group's word, so channels don't disturb each other's pedals.
        const auto bit = static_cast<std::uint16_t>(1u << channel.bits());
        pedals[group.bits()] =
            static_cast<std::uint16_t>(high ? pedals[group.bits()] | bit : pedals[group.bits()] & ~bit);
        return {high ? Change::pedalDown : Change::pedalUp, group.bits(), channel.bits(), 0};
    }
    if (number == controller::allNotesOff || number == controller::allSoundOff) {
        for (std::size_t half = 0; half < 2; ++half) {
            std::uint64_t& word = bits[slot(channel, group) * 2 + half];
            // Has to come before the word is zeroed, since its set bits are what count loses. The
            // pedal bits stay as they are.
            count -= std::popcount(word);
            word = 0;
        }
        return {Change::allNotesOff, group.bits(), channel.bits(), 0};
    }
    return {};
}

bool NoteTracker::anyPedalDown() const noexcept {
    for (const std::uint16_t channels : pedals) {
        if (channels != 0) {
            return true;
        }
    }
    return false;
}

void NoteTracker::clear() noexcept {
    // The bits and count are reset together, or later note-offs would leave count wrong.
    bits.fill(0);
    pedals.fill(0);
    count = 0;
}

} // namespace gmpi::midi
