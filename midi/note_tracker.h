#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <span>

#include "midi/address.h"

// Which notes a stream of MIDI leaves sounding, and which hold pedals down,
// by group, channel and note, in either form: MIDI 1.0 bytes (group 0), a
// MIDI 1.0 packet, or a MIDI 2.0 channel voice packet. A MIDI 1.0 note-on of
// velocity 0 is a note-off, a MIDI 2.0 note-on is on whatever its velocity;
// all notes off (123) and all sound off (120) end a channel's notes. Fixed
// size, nothing allocated: a real-time thread may follow its output with it.
namespace gmpi::midi {

class NoteTracker {
public:
    enum class Change : std::uint8_t {
        none,         // not a note, pedal or all-notes message, or malformed
        noteOn,       // a note begins
        secondNoteOn, // a note-on for a note already sounding
        noteOff,      // a sounding note ends
        strayNoteOff, // a note-off for a note not sounding
        allNotesOff,  // a channel's notes end
        pedalDown,    // a hold pedal goes down (a value of 64 and up; above half in MIDI 2.0)
        pedalUp,
    };
    struct Seen {
        Change change = Change::none;
        std::uint8_t group = 0;
        std::uint8_t channel = 0;
        std::uint8_t note = 0; // for the note changes
    };

    // Follows one whole message; anything it cannot read changes nothing.
    Seen follow(std::span<const std::uint8_t> message) noexcept;

    bool sounding(std::uint8_t note, Channel channel, Group group) const noexcept {
        return (bits[slot(channel, group) * 2 + (note >> 6 & 1)] >> (note & 63) & 1) != 0;
    }
    bool pedalDown(Channel channel, Group group) const noexcept {
        return (pedals[group.bits()] >> channel.bits() & 1) != 0;
    }
    int soundingCount() const noexcept { return count; }
    bool anyPedalDown() const noexcept;

    // visit(note, channel, group) for each sounding note, by group, channel and note.
    template <typename Visit>
    void forEachSounding(Visit visit) const {
        for (std::size_t word = 0; word < bits.size(); ++word) {
            for (std::uint64_t left = bits[word]; left != 0; left &= left - 1) {
                const auto note = static_cast<std::uint8_t>((word & 1) * 64 + std::countr_zero(left));
                visit(note, Channel(static_cast<std::uint8_t>(word / 2 % 16)),
                      Group(static_cast<std::uint8_t>(word / 32)));
            }
        }
    }
    // visit(channel, group) for each hold pedal down.
    template <typename Visit>
    void forEachPedalDown(Visit visit) const {
        for (std::uint8_t group = 0; group < 16; ++group) {
            for (std::uint8_t channel = 0; channel < 16; ++channel) {
                if ((pedals[group] >> channel & 1) != 0) {
                    visit(Channel(channel), Group(group));
                }
            }
        }
    }

    // Forgets everything, as after the notes were ended.
    void clear() noexcept;

private:
    static constexpr std::size_t slot(Channel channel, Group group) noexcept {
        return static_cast<std::size_t>(group.bits()) * 16 + channel.bits();
    }
    Seen note(bool on, std::uint8_t note, Channel channel, Group group) noexcept;
    Seen controller(std::uint8_t number, bool high, Channel channel, Group group) noexcept;
    Seen midi1Controller(std::span<const std::uint8_t> message, Group group) noexcept;

    std::array<std::uint64_t, 16 * 16 * 2> bits{}; // two words of 128 notes per group and channel
    std::array<std::uint16_t, 16> pedals{};        // a bit per channel, by group
    int count = 0;
};

} // namespace gmpi::midi
