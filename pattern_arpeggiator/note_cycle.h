#pragma once

#include "midi/note_set.h"
#include "pattern_arpeggiator/note_pattern.h"
#include "pattern_arpeggiator/pattern_pins.h"
#include "pattern_arpeggiator/pattern_random.h"

// Where the arpeggio is in its note cycle: the whole pattern in one octave,
// then in the next, as Octave Order passes through the octaves (over a
// range, the pattern spans them and is the whole cycle). Notes that
// would lie above 127 are left out, never wrapped.
class NoteCycle {
public:
    struct Entry {
        int note = -1;  // the pattern's note, before its octave; -1 for none
        int octave = 0; // octaves above it
        bool wholeChord = false;
        bool endsCycle = false; // the last entry of the last pass

        bool valid() const noexcept { return note >= 0; }
    };

    struct Settings {
        NoteOrder order;
        int octaves; // 1 to 5
        OctaveOrder octaveOrder;
    };

    void restart() noexcept {
        index = 0;
        pass = 0;
        walk = -1;
        drawnOctave = -1;
    }
    bool atStart() const noexcept { return index == 0 && pass == 0; }

    // After the pattern was built again: on from the note last played, where
    // the new pattern has it, so that a changed chord runs on in its order.
    // lastOctave: the octaves above lastNote it was played at.
    void follow(const NotePattern& pattern, int lastNote, int lastOctave) noexcept;

    // The next entry to play, and the cycle moved past it.
    Entry next(const NotePattern& pattern, const Settings& settings, PatternRandom& random) noexcept;

private:
    int passesOf(const Settings& settings) const noexcept;
    int octaveOfPass(const NotePattern& pattern, const Settings& settings, PatternRandom& random) noexcept;
    // How many of the pattern's first notes fit at octave (the pattern is ascending).
    static int fitting(const NotePattern& pattern, int octave) noexcept;
    // The pattern entry drawn, or -1 when none fits.
    int drawnIndex(const NotePattern& pattern, const Settings& settings, int octave, PatternRandom& random) noexcept;

    int index = 0;        // the pattern's next entry
    int pass = 0;         // the octave pass
    int walk = -1;        // Random Walk's place in the pattern; -1 before its first step
    int drawnOctave = -1; // Octave Order Random: this pass's octave, once drawn
};
