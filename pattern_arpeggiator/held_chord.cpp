/*
 * Turns key strikes, releases, pedal moves and latch changes into the set of notes the arpeggio
 * plays. The keys that are down and the chord are separate sets, since a latch or the pedal lets
 * the chord outlast the keys. Releases, pedal moves and latch changes compare the chord with a
 * copy taken beforehand; a strike reports a change without comparing, because its new stamp alone
 * alters the order of striking.
 */
#include "pattern_arpeggiator/held_chord.h"

HeldChord::Change HeldChord::keyDown(int note, const KeyData& data, LatchMode latch) noexcept {
    // Read before the key joins down below; afterwards the set is never empty.
    const bool begun = down.empty();
    KeyData& key = keys[static_cast<std::size_t>(note)];
    key = data;
    key.stamp = nextStamp++; // struck again, it moves to the end of As Played
    switch (latch) {
    case LatchMode::Off:
        if (begun && pedalDown) {
            chord.keepOnly(down); // a key after the pedal's chord begins a new chord
        }
        chord.set(note);
        break;
    case LatchMode::Hold:
        if (begun) {
            chord.clearAll(); // a chord struck after all keys were up replaces the latched one
        }
        chord.set(note);
        break;
    case LatchMode::Add:
        // Striking a latched note again takes it out of the chord, though its key still counts as
        // down.
        if (chord.test(note)) {
            chord.clear(note);
        } else {
            chord.set(note);
        }
        break;
    }
    down.set(note);
    return {true, begun};
}

HeldChord::Change HeldChord::keyUp(int note, LatchMode latch) noexcept {
    const NoteSet before = chord;
    down.clear(note);
    if (latch == LatchMode::Off && !pedalDown) {
        chord.clear(note);
    }
    return changedFrom(before);
}

HeldChord::Change HeldChord::pedal(bool isDown, LatchMode latch) noexcept {
    const NoteSet before = chord;
    pedalDown = isDown;
    if (latch == LatchMode::Off && !isDown) {
        chord.keepOnly(down); // let-go keys leave with the pedal
    }
    return changedFrom(before);
}

HeldChord::Change HeldChord::latchChanged(LatchMode latch) noexcept {
    const NoteSet before = chord;
    if (latch == LatchMode::Off) {
        chord.keepOnly(down);
    }
    return changedFrom(before);
}

// The pedal state and the stamp counter stay, so a pedal still held goes on sustaining later keys.
void HeldChord::clear() noexcept {
    chord.clearAll();
    down.clearAll();
}

int HeldChord::firstStruck() const noexcept {
    int first = -1;
    chord.forEach([&](int note) {
        // Stamps 7, 3 and 5 on notes 60, 64 and 67 give 64.
        if (first < 0 || key(note).stamp < key(first).stamp) {
            first = note;
        }
    });
    return first;
}

int HeldChord::lastStruck() const noexcept {
    int last = -1;
    chord.forEach([&](int note) {
        if (last < 0 || key(note).stamp > key(last).stamp) {
            last = note;
        }
    });
    return last;
}
