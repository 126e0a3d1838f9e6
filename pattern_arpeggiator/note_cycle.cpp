#include "pattern_arpeggiator/note_cycle.h"

#include <algorithm>

namespace {

constexpr int highestNote = 127;

bool fits(int note, int octave) noexcept { return note + 12 * octave <= highestNote; }

} // namespace

int NoteCycle::passesOf(const Settings& settings) const noexcept {
    const int k = settings.octaveOrder == OctaveOrder::Range ? 1 : settings.octaves;
    return settings.octaveOrder == OctaveOrder::UpDown && k > 1 ? 2 * k - 2 : k;
}

int NoteCycle::octaveOfPass(const NotePattern& pattern, const Settings& settings, PatternRandom& random) noexcept {
    const int k = settings.octaves;
    switch (settings.octaveOrder) {
    case OctaveOrder::Range: return 0; // the pattern's entries carry their octaves
    case OctaveOrder::Up: return pass;
    case OctaveOrder::Down: return k - 1 - pass;
    case OctaveOrder::UpDown: return pass < k ? pass : 2 * k - 2 - pass;
    case OctaveOrder::Random:
        if (drawnOctave < 0) {
            // Only octaves where the lowest note still fits, so that no pass is silent.
            int lowest = highestNote;
            for (int i = 0; i < pattern.length; ++i) {
                lowest = std::min<int>(lowest, pattern.notes[static_cast<std::size_t>(i)]);
            }
            drawnOctave = random.below(std::min(k - 1, (highestNote - lowest) / 12) + 1);
        }
        return drawnOctave;
    }
    return 0;
}

int NoteCycle::fitting(const NotePattern& pattern, int octave) noexcept {
    int m = 0;
    while (m < pattern.length && fits(pattern.pitchAt(m), octave)) {
        ++m;
    }
    return m;
}

// Random draws any note of those that fit; Random Walk goes one up with a
// chance of one half, one down or nowhere with a quarter each, wrapping.
int NoteCycle::drawnIndex(const NotePattern& pattern, const Settings& settings, int octave,
                          PatternRandom& random) noexcept {
    const int m = fitting(pattern, octave);
    if (m == 0) {
        return -1;
    }
    if (settings.order == NoteOrder::Random) {
        return random.below(m);
    }
    if (walk < 0) {
        walk = 0;
    } else {
        const int move = random.below(4);
        walk += move < 2 ? 1 : (move == 2 ? -1 : 0);
    }
    walk = ((walk % m) + m) % m;
    return walk;
}

void NoteCycle::follow(const NotePattern& pattern, int lastNote, int lastOctave) noexcept {
    if (lastNote < 0 || pattern.empty() || pattern.wholeChord) {
        return;
    }
    // From the entry last played on: of a note the pattern holds twice, the nearer.
    const int from = std::clamp(index - 1, 0, pattern.length - 1);
    for (int k = 0; k < pattern.length; ++k) {
        const int i = (from + k) % pattern.length;
        if (pattern.notes[static_cast<std::size_t>(i)] == lastNote &&
            (!pattern.range || pattern.octaves[static_cast<std::size_t>(i)] == lastOctave)) {
            index = i + 1; // past the end: next() begins the next pass
            return;
        }
    }
}

NoteCycle::Entry NoteCycle::next(const NotePattern& pattern, const Settings& settings, PatternRandom& random) noexcept {
    if (pattern.empty()) {
        return {};
    }
    const int passes = passesOf(settings);
    // Every entry of every pass at most once: a cycle with nothing that fits ends the search.
    for (int tries = pattern.length * passes + 1; tries > 0; --tries) {
        if (index >= pattern.length) { // the pattern shrank since
            index = 0;
            ++pass;
            drawnOctave = -1;
        }
        if (pass >= passes) {
            pass = 0;
        }
        Entry entry;
        entry.octave = octaveOfPass(pattern, settings, random);
        entry.wholeChord = pattern.wholeChord;
        const bool drawn = settings.order == NoteOrder::Random || settings.order == NoteOrder::RandomWalk;
        const int at = drawn ? drawnIndex(pattern, settings, entry.octave, random) : index;
        int note = -1;
        if (at >= 0) {
            note = pattern.notes[static_cast<std::size_t>(at)];
            entry.octave += pattern.octaves[static_cast<std::size_t>(at)];
        }
        if (++index == pattern.length) {
            index = 0;
            drawnOctave = -1;
            if (++pass == passes) {
                pass = 0;
                entry.endsCycle = true;
            }
        }
        if (note >= 0 && fits(note, entry.octave)) {
            entry.note = note;
            return entry;
        }
        if (entry.endsCycle) {
            return entry; // nothing played, but the cycle is over all the same
        }
    }
    return {};
}
