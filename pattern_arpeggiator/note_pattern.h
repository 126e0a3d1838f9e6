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
struct NotePattern {
    std::array<std::uint8_t, 256> notes{};
    int length = 0;
    gmpi::midi::NoteSet chord; // the chord it was built from
    bool wholeChord = false;   // Chord: every entry is the whole chord

    bool empty() const noexcept { return length == 0; }
};

// Builds the pattern of order over the chord's notes; Random Once draws its
// shuffle from random.
void buildPattern(NotePattern& pattern, NoteOrder order, const HeldChord& chord, PatternRandom& random) noexcept;
