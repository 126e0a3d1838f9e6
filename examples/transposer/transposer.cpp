// A MIDI transposer, as a module author writes one with the kit: notes move
// by Semitones unless Bypass is on. Every note-off and poly pressure goes
// to the pitch its note-on had, whatever Semitones or Bypass did since; a
// note moved out of 0..127 is not sent, nor is anything of it. All notes off
// and all sound off pass and forget the channel's notes. Other well-formed
// messages pass through; malformed ones are dropped.
//
// It works in MIDI 2.0 alone: every form a host may send arrives through
// the kit's Midi2Input as MIDI 2.0 (MIDI 1.0 in a 32-bit packet keeping its
// group), so there is one form to handle, and what leaves keeps all that a
// MIDI 2.0 packet carries: its group, its 16-bit velocity, its attribute.
// MIDI 2.0's per-note messages go where poly pressure goes. System messages
// and data pass in the form they came in.
#include <algorithm>
#include <array>
#include <cstdint>

#include "framework/midi_pins.h"
#include "framework/mp_base.h"
#include "framework/mp_control_pin.h"
#include "midi/midi1.h"
#include "midi/midi2_input.h"
#include "midi/ump.h"
#include "midi/well_formed.h"
#include "module/mp_factory.h"

namespace {

using namespace gmpi::midi;

constexpr std::int8_t none = -1;

// Pins, in the order of Transposer.xml: a pin's id is its place in
// registration order, and the build's pin check holds the two to each other.
class Transposer final : public MpBase {
public:
    Transposer() : input([this](message_view message, int) { take(message); }) {
        registerPin(midiIn);
        registerPin(midiOut);
        registerPin(semitones);
        registerPin(bypass);
        for (auto& group : notes) {
            for (Notes& channel : group) {
                channel.forget();
            }
        }
    }

    void receiveMidi(std::int32_t, const std::uint8_t* bytes, std::int32_t size) noexcept override {
        if (size <= 0 || !isWellFormed({bytes, static_cast<std::size_t>(size)})) {
            return;
        }
        const message_view m(bytes, size);
        if (isChannelVoiceInAnyForm(m)) {
            input.processMidi(m, -1);
        } else {
            midiOut.sendMidi(bytes, size, -1); // system messages and data name no note: they pass as they came
        }
    }

private:
    // One channel of one group: the pitch each key sounds, and the key each pitch sounds for.
    struct Notes {
        std::array<std::int8_t, 128> pitchOf;
        std::array<std::int8_t, 128> keyAt;
        void forget() {
            pitchOf.fill(none);
            keyAt.fill(none);
        }
    };

    static bool isChannelVoiceInAnyForm(message_view m) {
        if (gmpi::midi1::isStatus(m[0])) {
            return m[0] < 0xF0;
        }
        return messageType(m) == packet::midi1ChannelVoice || messageType(m) == packet::channelVoice64;
    }

    // A channel voice message as MIDI 2.0.
    void take(message_view m) {
        if (!isChannelVoice64(m)) {
            return; // the converter gives channel voice messages as such
        }
        Notes& channel = notes[groupOf(m)][channelOf(m)];
        const std::uint8_t kind = statusOf(m), key = m[2];
        if (kind == status::noteOn) {
            noteOn(m, channel);
        } else if (kind == status::noteOff || isPerNote(kind)) {
            if (const std::int8_t pitch = channel.pitchOf[key]; pitch != none) {
                send(movedTo(m, pitch));
            }
            if (kind == status::noteOff) {
                release(channel, key);
            }
        } else {
            if (kind == status::controlChange && (m[2] == controller::allNotesOff || m[2] == controller::allSoundOff)) {
                channel.forget(); // downstream ends the channel's notes: none is left to end later
            }
            midiOut.sendMidi(m.data(), m.count32(), -1);
        }
    }

    void noteOn(message_view m, Notes& channel) {
        const std::uint8_t key = m[2];
        end(m, channel, key); // a key struck again ends the pitch it had
        // A host may send any value: one past the list counts as its end.
        const int moved = bypass.value ? key : key + std::clamp(semitones.value, -24, 24);
        if (moved < 0 || moved > 127) {
            return;
        }
        // Two keys moved onto one pitch: the later takes it, so that no
        // pitch is struck twice and one note-off ends it.
        if (const std::int8_t other = channel.keyAt[static_cast<std::size_t>(moved)]; other != none) {
            end(m, channel, static_cast<std::uint8_t>(other));
        }
        channel.pitchOf[key] = static_cast<std::int8_t>(moved);
        channel.keyAt[static_cast<std::size_t>(moved)] = static_cast<std::int8_t>(key);
        send(movedTo(m, static_cast<std::int8_t>(moved)));
    }

    // Sends the note-off of the pitch the key sounds, if any, on the channel and group of m.
    void end(message_view m, Notes& channel, std::uint8_t key) {
        if (const std::int8_t pitch = channel.pitchOf[key]; pitch != none) {
            send(makeNoteOff(static_cast<std::uint8_t>(pitch), plainNoteOffVelocity, Channel(channelOf(m)),
                             Group(groupOf(m))));
            release(channel, key);
        }
    }

    static void release(Notes& channel, std::uint8_t key) {
        if (const std::int8_t pitch = channel.pitchOf[key]; pitch != none) {
            channel.keyAt[static_cast<std::size_t>(pitch)] = none;
            channel.pitchOf[key] = none;
        }
    }

    // The message with its note moved, and all else it carries kept.
    static Packet64 movedTo(message_view m, std::int8_t pitch) {
        return makeChannelVoice(statusOf(m), static_cast<std::uint8_t>(pitch), m[3], dataWordOf(m),
                                Channel(channelOf(m)), Group(groupOf(m)));
    }

    void send(const Packet64& packet) { midiOut.sendMidi(packet.bytes.data(), 8, -1); }

    MidiInPin midiIn;
    MidiOutPin midiOut;
    IntInPin semitones;
    BoolInPin bypass;
    Midi2Input input;
    std::array<std::array<Notes, 16>, 16> notes; // by group, then channel
};

gmpi::IMpUnknown* createTransposer() { return static_cast<gmpi::IMpPlugin*>(new Transposer()); }

[[maybe_unused]] const std::int32_t registration = registerPlugin(0, u"QV Transposer", &createTransposer);

} // namespace
