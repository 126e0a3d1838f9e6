#include "arpeggiator/arpeggiator.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>

#include "midi/scaling.h"
#include "midi/ump.h"

using namespace gmpi::midi;

namespace {

// This module's own note-off velocity, as its users have always had it;
// modules of the kit send plainNoteOffVelocity.
inline constexpr std::uint16_t noteOffVelocity = 0x7FFF;
// Where the arpeggio goes: every message the arpeggiator builds itself.
inline constexpr Channel outChannel{0};
inline constexpr Group outGroup{0};
inline constexpr std::uint32_t holdDownValue = 0xCCCCCD00; // 0.8 of full scale
inline constexpr int maxOctave = 4;

} // namespace

Arpeggiator::Arpeggiator() : midiConverter([this](message_view message, int) { onMidi2(message); }) {
    registerPin(pinClock);
    registerPin(pinReset);
    registerPin(pinMode);
    registerPin(pinOctave);
    registerPin(pinMidiIn);
    registerPin(pinMidiOut);
    assert(pinClock.id == ArpeggiatorPin::Clock && pinReset.id == ArpeggiatorPin::Reset &&
           pinMode.id == ArpeggiatorPin::Mode && pinOctave.id == ArpeggiatorPin::Octave &&
           pinMidiIn.id == ArpeggiatorPin::MidiIn && pinMidiOut.id == ArpeggiatorPin::MidiOut);
    heldNotes.clearAll();
    keysDown.clearAll();
    velocities.fill(64.0f);
}

gmpi::IMpUnknown* createArpeggiator() { return static_cast<gmpi::IMpPlugin*>(new Arpeggiator()); }

void Arpeggiator::receiveMidi(std::int32_t, const std::uint8_t* bytes, std::int32_t size) noexcept {
    midiConverter.processMidi(message_view(bytes, size), -1);
}

int Arpeggiator::octave() const { return std::clamp(pinOctave.value, 0, maxOctave); }

void Arpeggiator::send(const std::uint8_t* bytes) { pinMidiOut.sendMidi(bytes, 8, -1); }

void Arpeggiator::forward(message_view message) { pinMidiOut.sendMidi(message.data(), message.count32(), -1); }

void Arpeggiator::onPinsChanged() noexcept {
    const int mode = pinMode.value;
    if (pinMode.hasChanged) {
        if (mode == Off) {
            endSoundingNote();
            sendHold(holdPedal); // downstream sees the real pedal while notes pass through
        } else {
            endForwardedNotes();
            sendHold(false); // while the arpeggio runs the pedal is the arpeggiator's own
        }
    }
    if (pinReset.hasChanged && pinReset.value) {
        resetPosition();
        // Restart at once; a Clock event at this timestamp steps below instead.
        if (mode != Off && pinClock.value && !pinClock.hasChanged) {
            endSoundingNote();
            step();
        }
    }
    if (pinClock.hasChanged && mode != Off) {
        step();
    }
}

void Arpeggiator::step() {
    // Also on a rise: a note still sounding gets its note-off before the next starts.
    endSoundingNote();
    if (!pinClock.value) {
        return; // the position does not move
    }
    // A key in the group that changed Mode steps before onPinsChanged sees the
    // change: what Mode Off let through ends before the arpeggio's first note.
    endForwardedNotes();

    int n = currentNote;
    switch (pinMode.value) {
    case Up: n = nextUp(); break;
    case Down: n = nextDown(); break;
    case UpDown: n = nextUpDown(); break;
    case Random: n = nextRandom(); break;
    default: break;
    }

    if (!heldNotes.test(n)) {
        resetPosition(); // nothing is held
        return;
    }
    currentNote = n;
    int note = n + 12 * octaveIndex;
    while (note > 127) {
        note -= 12; // fold into the highest octave that fits
    }
    soundingNote = note;
    const Packet64 message =
        makeNoteOn(static_cast<std::uint8_t>(note), unitToVelocity16(velocities[n]), outChannel, outGroup);
    send(message.bytes.data());
}

// The next held note of each mode, from the current one; each moves the
// octave counter as its mode does.
int Arpeggiator::nextUp() {
    const int start = currentNote;
    const int n = heldNotes.scanUp(start);
    if (n <= start) {
        octaveIndex = octaveIndex < octave() ? octaveIndex + 1 : 0;
    }
    return n;
}

int Arpeggiator::nextDown() {
    const int start = currentNote;
    const int n = heldNotes.scanDown(start);
    if (n >= start) {
        octaveIndex = octaveIndex == 0 ? octave() : octaveIndex - 1;
    }
    return n;
}

int Arpeggiator::nextUpDown() {
    const int start = currentNote;
    const int top = octave();
    // At most two attempts: the second follows a turn of direction.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (upwards) {
            const int candidate = heldNotes.scanUp(start);
            if (candidate > start) {
                return candidate;
            }
            if (octaveIndex < top) {
                ++octaveIndex; // the lowest held note, in the next octave
                return candidate;
            }
            upwards = false;
        } else {
            const int candidate = heldNotes.scanDown(start);
            if (candidate < start) {
                return candidate;
            }
            if (octaveIndex != 0) {
                --octaveIndex; // the highest held note, one octave lower
                return candidate;
            }
            upwards = true;
        }
    }
    return start;
}

int Arpeggiator::nextRandom() {
    // The C library's generator, which the module never seeds: whoever
    // hosts it decides, and can seed it to repeat a Random run. Only the
    // low three bits of its value matter.
    const int hops = (std::rand() & 7) + 1;
    int n = currentNote;
    for (int hop = 0; hop < hops; ++hop) {
        n = heldNotes.scanDown(n);
    }
    octaveIndex = (octaveIndex + hops) % (octave() + 1);
    return n;
}

void Arpeggiator::endSoundingNote() {
    if (soundingNote < 0) {
        return;
    }
    const Packet64 message =
        makeNoteOff(static_cast<std::uint8_t>(soundingNote), noteOffVelocity, outChannel, outGroup);
    soundingNote = -1;
    send(message.bytes.data());
}

void Arpeggiator::sendHold(bool down) {
    if (down == holdSent) {
        return;
    }
    holdSent = down;
    // Group 0, channel 0: where the pedal of MIDI Out now stands.
    forwardedPedals.set(0, down);
    anythingForwarded = anythingForwarded || down;
    const Packet64 message = makeChannelVoice(status::controlChange, controller::holdPedal, 0, down ? holdDownValue : 0,
                                              outChannel, outGroup);
    send(message.bytes.data());
}

void Arpeggiator::resetPosition() {
    if (pinMode.value == Down) {
        currentNote = 127;
        octaveIndex = octave();
    } else {
        currentNote = 0;
        octaveIndex = 0;
    }
}

void Arpeggiator::endForwardedNotes() {
    if (!anythingForwarded) {
        return;
    }
    anythingForwarded = false;
    for (std::size_t index = 0; index < forwardedNotes.size(); ++index) {
        NoteSet& notes = forwardedNotes[index];
        if (notes.empty()) {
            continue;
        }
        const Group group(static_cast<std::uint8_t>(index >> 4));
        const Channel channel(static_cast<std::uint8_t>(index & 0x0F));
        for (int note = 0; note < 128; ++note) {
            if (notes.test(note)) {
                const Packet64 message = makeNoteOff(static_cast<std::uint8_t>(note), noteOffVelocity, channel, group);
                send(message.bytes.data());
            }
        }
        notes.clearAll();
    }
    for (std::size_t index = 0; index < forwardedPedals.size(); ++index) {
        if (forwardedPedals.test(index)) {
            const Packet64 message = makeChannelVoice(status::controlChange, controller::holdPedal, 0, 0,
                                                      Channel(static_cast<std::uint8_t>(index & 0x0F)),
                                                      Group(static_cast<std::uint8_t>(index >> 4)));
            send(message.bytes.data());
        }
    }
    if (forwardedPedals.test(0)) {
        holdSent = false; // lifted above: the arpeggiator's own pedal is up too
    }
    forwardedPedals.reset();
}

void Arpeggiator::onMidi2(message_view message) {
    if (!isChannelVoice64(message)) {
        return; // MIDI 1.0 in UMP form, data messages, other sizes
    }
    // In the group that sets Mode Off, MIDI comes before onPinsChanged: the
    // arpeggio's note ends before anything passes, or its note-off could end
    // a passed note of the same number.
    if (pinMode.value == Off) {
        endSoundingNote();
    }
    switch (statusOf(message)) {
    case status::noteOff: noteOff(message); return;
    case status::noteOn: noteOn(message); return;
    case status::controlChange:
        if (message[2] == controller::allNotesOff) {
            allNotesOff(message);
        } else if (message[2] == controller::holdPedal) {
            holdPedalChange(message);
        } else {
            forward(message);
        }
        return;
    default:
        forward(message); // pitch bend, pressure, program change, controllers
        return;
    }
}

// Note numbers above 127 are not MIDI notes: such a message changes nothing
// and goes nowhere, so no table is indexed outside its 128 entries.

void Arpeggiator::noteOn(message_view message) {
    const std::uint8_t n = message[2];
    if (n > 127) {
        return;
    }
    const bool firstKey = keysDown.empty();
    if (firstKey) {
        resetPosition();
        if (holdPedal) {
            // The pedal's notes are dropped: the new key begins a new chord.
            heldNotes.clearAll();
            keysDown.clearAll();
        }
    }
    heldNotes.set(n);
    velocities[n] = velocity16ToUnit(velocityOf(message));
    keysDown.set(n);
    // With the Clock already high the arpeggio starts on the key itself; a
    // Clock event at this timestamp steps in onPinsChanged instead.
    if (firstKey && pinMode.value != Off && pinClock.value && !pinClock.hasChanged) {
        endSoundingNote();
        step();
    }
    if (pinMode.value == Off) {
        forwardedFor(groupOf(message), channelOf(message)).set(n);
        anythingForwarded = true;
        forward(message);
    }
}

void Arpeggiator::noteOff(message_view message) {
    const std::uint8_t n = message[2];
    if (n > 127) {
        return;
    }
    if (!(holdPedal && pinMode.value != Off)) {
        heldNotes.clear(n);
    }
    keysDown.clear(n);
    if (pinMode.value == Off) {
        forwardedFor(groupOf(message), channelOf(message)).clear(n);
        forward(message);
    }
}

void Arpeggiator::allNotesOff(message_view message) {
    endSoundingNote();
    heldNotes.clearAll();
    keysDown.clearAll();
    // Downstream ends the channel's notes: nothing of it is left to end later.
    forwardedFor(groupOf(message), channelOf(message)).clearAll();
    forward(message);
}

void Arpeggiator::holdPedalChange(message_view message) {
    const bool down = controller32ToUnit(controllerValueOf(message)) > controller::holdPedalDownAbove;
    const bool wasDown = holdPedal;
    holdPedal = down;
    if (pinMode.value == Off) {
        sendHold(down);
        // Any value but 0 may hold notes downstream, whatever threshold is used there.
        const std::size_t index = forwardedIndex(groupOf(message), channelOf(message));
        forwardedPedals.set(index, dataWordOf(message) != 0);
        anythingForwarded = anythingForwarded || forwardedPedals.test(index);
        forward(message);
        return;
    }
    if (wasDown && !down) {
        endSoundingNote();
        heldNotes.keepOnly(keysDown); // released keys leave the arpeggio
    }
}
