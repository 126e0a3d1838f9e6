#pragma once

#include <array>
#include <cstdint>

#include "midi/note_set.h"
#include "pattern_arpeggiator/held_chord.h"
#include "pattern_arpeggiator/pattern_pins.h"
#include "pattern_arpeggiator/pattern_random.h"

// One pass of an order over a chord, as note numbers: the sequence the
// arpeggio plays in each octave. Orders that turn (Up/Down, Pinky, ...)
// give at most twice the chord's notes. Chord is one entry for the whole
// chord; Random and Random Walk keep the chord ascending and draw from it
// as they play; Random Once is shuffled here, once.
//
// Over a range of octaves (Octave Order Range) the order runs over every
// held note in every octave as one chord, a pitch once: each entry is then a
// note and the octaves above it, and the cycle is this one pass.
struct NotePattern {
    std::array<std::uint8_t, 256> notes{};
    std::array<std::uint8_t, 256> octaves{}; // above each entry's note: 0 unless over a range
    int length = 0;
    gmpi::midi::NoteSet chord; // the chord it was built from
    bool wholeChord = false;   // Chord: every entry is the whole chord
    bool range = false;        // built over a range of octaves

    bool empty() const noexcept { return length == 0; }
    int pitchAt(int i) const noexcept {
        return notes[static_cast<std::size_t>(i)] + 12 * octaves[static_cast<std::size_t>(i)];
    }
};

// Builds the pattern of order over the chord's notes, over rangeOctaves
// octaves as one chord when above 1; Random Once draws its shuffle from random.
void buildPattern(NotePattern& pattern, NoteOrder order, const HeldChord& chord, PatternRandom& random,
                  int rangeOctaves = 1) noexcept;
