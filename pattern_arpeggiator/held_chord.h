#pragma once

#include <array>
#include <cstdint>

#include "midi/note_set.h"
#include "pattern_arpeggiator/pattern_pins.h"

// What the arpeggiator keeps of the key a note number was last struck with:
// its note-on, where it came from, and the per-note values that reach the
// arpeggio's notes when they start.
struct KeyData {
    std::uint16_t velocity = 0x8000;
    std::uint8_t channel = 0;
    std::uint8_t group = 0;
    std::uint8_t attributeType = 0;
    std::uint16_t attributeData = 0;
    std::uint32_t stamp = 0; // order of striking, for As Played, First Key and Last Key
    bool hasBend = false;
    bool hasPressure = false;
    std::uint32_t bend = 0;
    std::uint32_t pressure = 0;
};

// The keys and the chord they make, by note number, under the three latch
// modes and the hold pedal. The chord is what the arpeggio plays.
class HeldChord {
public:
    using NoteSet = gmpi::midi::NoteSet;

    // What a change did: whether the chord's notes or their order of
    // striking changed, and whether the key was struck with no key down.
    struct Change {
        bool changed = false;
        bool begun = false;
    };

    Change keyDown(int note, const KeyData& data, LatchMode latch) noexcept;
    Change keyUp(int note, LatchMode latch) noexcept;
    // The pedal sustains let-go keys with Latch Off; latched modes ignore it.
    Change pedal(bool down, LatchMode latch) noexcept;
    // Back to Off, the chord keeps only the keys that are down.
    Change latchChanged(LatchMode latch) noexcept;
    void clear() noexcept;

    const NoteSet& notes() const noexcept { return chord; }
    const NoteSet& keysDown() const noexcept { return down; }
    const KeyData& key(int note) const noexcept { return keys[static_cast<std::size_t>(note)]; }
    KeyData& key(int note) noexcept { return keys[static_cast<std::size_t>(note)]; }
    // The chord's note struck first and last; -1 for an empty chord.
    int firstStruck() const noexcept;
    int lastStruck() const noexcept;

private:
    Change changedFrom(const NoteSet& before) const noexcept { return {!(before == chord), false}; }

    NoteSet chord;
    NoteSet down;
    bool pedalDown = false;
    std::uint32_t nextStamp = 1;
    std::array<KeyData, 128> keys{};
};
