#pragma once

#include <array>
#include <bitset>
#include <cstdint>

#include "arpeggiator/arpeggiator_pins.h"
#include "framework/midi_pins.h"
#include "framework/mp_base.h"
#include "framework/mp_control_pin.h"
#include "midi/message_view.h"
#include "midi/midi1_to_midi2_converter.h"
#include "midi/note_set.h"

// The one plugin of the module. It does no work per block: everything
// happens in reaction to MIDI on MIDI In and to Clock, Reset and Mode events,
// and everything it emits leaves MIDI Out as 8-byte MIDI 2.0 messages.
class Arpeggiator final : public MpBase {
    using NoteSet = gmpi::midi::NoteSet;

public:
    enum Mode : int { Off = 0, Up = 1, Down = 2, UpDown = 3, Random = 4 };

    Arpeggiator();
    ~Arpeggiator() override = default;

    // All MIDI that reaches the plugin is MIDI In, whatever the pin id.
    void receiveMidi(std::int32_t pinId, const std::uint8_t* bytes, std::int32_t size) noexcept override;
    void onPinsChanged() noexcept override;

    // Target of the converter's sink.
    void onMidi2(gmpi::midi::message_view message);

    // The arpeggio's own operations, shared by note input and pin changes.
    void step();
    void endSoundingNote();
    void sendHold(bool down);
    void resetPosition();

private:
    friend class ArpeggiatorProbe; // tests read the state through it

    // Octave values outside the enumeration count as the nearer of 0 and 4.
    int octave() const;
    int nextUp();
    int nextDown();
    int nextUpDown();
    int nextRandom();
    void noteOn(gmpi::midi::message_view message);
    void noteOff(gmpi::midi::message_view message);
    void holdPedalChange(gmpi::midi::message_view message);
    void allNotesOff(gmpi::midi::message_view message);
    void forward(gmpi::midi::message_view message);
    void send(const std::uint8_t* bytes);
    // Ends downstream every note that Mode Off let through and did not end,
    // then lifts every pedal it let through and did not lift.
    void endForwardedNotes();
    static std::size_t forwardedIndex(int group, int channel) {
        return (static_cast<std::size_t>(group & 15) << 4) | static_cast<std::size_t>(channel & 15);
    }
    NoteSet& forwardedFor(int group, int channel) { return forwardedNotes[forwardedIndex(group, channel)]; }

    BoolInPin pinClock;
    BoolInPin pinReset;
    IntInPin pinMode;
    IntInPin pinOctave;
    MidiInPin pinMidiIn;
    MidiOutPin pinMidiOut;

    NoteSet heldNotes;                 // keys down, plus notes the hold pedal sustains
    std::array<float, 128> velocities; // unit velocity of each note's last note-on
    NoteSet keysDown;
    std::int32_t currentNote = 0; // position of the arpeggio
    std::int32_t octaveIndex = 0;
    std::int32_t soundingNote = -1; // the arpeggio's note that has had no note-off yet
    bool upwards = true;            // direction of Up/Down
    bool holdPedal = false;         // as last received
    bool holdSent = false;          // as last sent
    gmpi::midi::Midi1ToMidi2Converter midiConverter;

    // Note-ons forwarded in Mode Off whose note-off was not forwarded, by
    // group and channel (forwardedIndex).
    std::array<NoteSet, 256> forwardedNotes;
    // Pedals that may be down downstream (any value but 0) after what Mode
    // Off let through and the arpeggiator's own hold messages, by forwardedIndex.
    std::bitset<256> forwardedPedals;
    bool anythingForwarded = false; // anything in either table, so steps need not look
};

// Registered with the factory at load under (0, "QV Arpeggiator").
gmpi::IMpUnknown* createArpeggiator();

inline constexpr char16_t arpeggiatorId[] = u"QV Arpeggiator";
