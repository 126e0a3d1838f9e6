// A MIDI transposer, as a module author writes one with the kit: notes move
// by Semitones unless Bypass is on. Every note-off and poly pressure goes
// to the pitch its note-on had, whatever Semitones or Bypass did since; a
// note moved out of 0..127 is not sent, nor is anything of it. All notes off
// and all sound off pass and forget the channel's notes. Other well-formed
// messages pass through; malformed ones are dropped.
//
// It works in MIDI 1.0 alone: a host may send either form, and MIDI 2.0
// packets are taken down to MIDI 1.0 on arrival (midi1Of), so there is one
// form to handle and one form that leaves.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "framework/mp_base.h"
#include "framework/midi_pins.h"
#include "framework/mp_control_pin.h"
#include "midi/midi1.h"
#include "midi/midi2_to_midi1.h"
#include "midi/well_formed.h"
#include "module/mp_factory.h"

namespace {

using namespace gmpi::midi1;

constexpr std::int8_t none = -1;

// Pins, in the order of Transposer.xml: a pin's id is its place in
// registration order, and the build's pin check holds the two to each other.
class Transposer final : public MpBase {
public:
    Transposer() {
        registerPin(midiIn);
        registerPin(midiOut);
        registerPin(semitones);
        registerPin(bypass);
        for (std::size_t channel = 0; channel < 16; ++channel) {
            pitchOf[channel].fill(none);
            keyAt[channel].fill(none);
        }
    }

    void receiveMidi(std::int32_t, const std::uint8_t* bytes, std::int32_t size) noexcept override {
        if (size <= 0) {
            return;
        }
        if (isStatus(bytes[0])) {
            take(Bytes(bytes, static_cast<std::size_t>(size)));
            return;
        }
        const Midi1Messages down = midi1Of({bytes, size});
        for (std::size_t i = 0; i < down.count; ++i) {
            take(down.messages[i].view());
        }
    }

private:
    void take(Bytes m) {
        if (!gmpi::midi::isWellFormed(m)) {
            return;
        }
        if (isNoteOn(m)) {
            noteOn(channelOf(m), noteOf(m), velocityOf(m));
        } else if (isNoteOff(m) || isKind(m, status::polyPressure)) {
            const std::uint8_t channel = channelOf(m), key = noteOf(m);
            const std::int8_t pitch = pitchOf[channel][key];
            if (pitch != none) {
                send(makeChannelMessage(kindOf(m[0]), static_cast<std::uint8_t>(pitch), m[2], Channel(channel)));
            }
            if (isNoteOff(m)) {
                release(channel, key);
            }
        } else {
            if (isKind(m, status::controlChange) && (m[1] == 123 || m[1] == 120)) {
                forget(channelOf(m)); // downstream ends the channel's notes: none is left to end later
            }
            midiOut.sendMidi(m.data(), static_cast<std::int32_t>(m.size()), -1);
        }
    }

    void forget(std::uint8_t channel) {
        pitchOf[channel].fill(none);
        keyAt[channel].fill(none);
    }

    void noteOn(std::uint8_t channel, std::uint8_t key, std::uint8_t velocity) {
        end(channel, key); // a key struck again ends the pitch it had
        // A host may send any value: one past the list counts as its end.
        const int moved = bypass.value ? key : key + std::clamp(semitones.value, -24, 24);
        if (moved < 0 || moved > 127) {
            return;
        }
        // Two keys moved onto one pitch: the later takes it, so that no
        // pitch is struck twice and one note-off ends it.
        if (const std::int8_t other = keyAt[channel][moved]; other != none) {
            end(channel, static_cast<std::uint8_t>(other));
        }
        pitchOf[channel][key] = static_cast<std::int8_t>(moved);
        keyAt[channel][moved] = static_cast<std::int8_t>(key);
        send(makeNoteOn(static_cast<std::uint8_t>(moved), velocity, Channel(channel)));
    }

    // Sends the note-off of the pitch the key sounds, if any.
    void end(std::uint8_t channel, std::uint8_t key) {
        if (const std::int8_t pitch = pitchOf[channel][key]; pitch != none) {
            send(makeNoteOff(static_cast<std::uint8_t>(pitch), 64, Channel(channel)));
            release(channel, key);
        }
    }

    void release(std::uint8_t channel, std::uint8_t key) {
        if (const std::int8_t pitch = pitchOf[channel][key]; pitch != none) {
            keyAt[channel][static_cast<std::size_t>(pitch)] = none;
            pitchOf[channel][key] = none;
        }
    }

    void send(const Message& message) { midiOut.sendMidi(message.bytes.data(), message.size, -1); }

    MidiInPin midiIn;
    MidiOutPin midiOut;
    IntInPin semitones;
    BoolInPin bypass;
    // By channel: the pitch each key sounds, and the key each pitch sounds for.
    std::array<std::array<std::int8_t, 128>, 16> pitchOf;
    std::array<std::array<std::int8_t, 128>, 16> keyAt;
};

gmpi::IMpUnknown* createTransposer() { return static_cast<gmpi::IMpPlugin*>(new Transposer()); }

[[maybe_unused]] const std::int32_t registration = registerPlugin(0, u"QV Transposer", &createTransposer);

} // namespace
