#include "pattern_arpeggiator/note_pattern.h"

#include <algorithm>

namespace {

// Appends to the pattern; its room (256) holds twice a full chord.
struct Appender {
    NotePattern& pattern;
    void operator()(std::uint8_t note) noexcept { pattern.notes[static_cast<std::size_t>(pattern.length++)] = note; }
};

// a[0..n) ascending, then back without repeating the turning notes: C E G E.
void upThenBack(const std::uint8_t* a, int n, Appender add) noexcept {
    for (int i = 0; i < n; ++i) {
        add(a[i]);
    }
    for (int i = n - 2; i >= 1; --i) {
        add(a[i]);
    }
}

void converge(const std::uint8_t* a, int n, Appender add) noexcept {
    for (int low = 0, high = n - 1; low <= high; ++low, --high) {
        add(a[low]);
        if (high != low) {
            add(a[high]);
        }
    }
}

// Converge, then back without repeating the turning notes: C B E G E B.
void convergeThenBack(const std::uint8_t* a, int n, Appender add) noexcept {
    NotePattern once;
    converge(a, n, Appender{once});
    upThenBack(once.notes.data(), n, add);
}

// Pinky: each note below the highest, then the highest (C G E G); Thumb:
// the lowest, then each of the others (C E C G). A note alone is itself.
void pedalNote(const std::uint8_t* a, int n, bool highest, Appender add) noexcept {
    if (n == 1) {
        add(a[0]);
        return;
    }
    for (int i = 0; i < n - 1; ++i) {
        add(highest ? a[i] : a[0]);
        add(highest ? a[n - 1] : a[i + 1]);
    }
}

} // namespace

void buildPattern(NotePattern& pattern, NoteOrder order, const HeldChord& chord, PatternRandom& random) noexcept {
    pattern.length = 0;
    pattern.wholeChord = false;
    pattern.chord = chord.notes();
    std::array<std::uint8_t, 128> up{};
    int n = 0;
    chord.notes().forEach([&](int note) { up[static_cast<std::size_t>(n++)] = static_cast<std::uint8_t>(note); });
    if (n == 0) {
        return;
    }
    std::array<std::uint8_t, 128> down{};
    std::reverse_copy(up.begin(), up.begin() + n, down.begin());
    Appender add{pattern};
    switch (order) {
    case NoteOrder::Up:
    case NoteOrder::Random:
    case NoteOrder::RandomWalk: std::for_each(up.begin(), up.begin() + n, add); break;
    case NoteOrder::Down: std::for_each(down.begin(), down.begin() + n, add); break;
    case NoteOrder::UpDown: upThenBack(up.data(), n, add); break;
    case NoteOrder::DownUp: upThenBack(down.data(), n, add); break;
    case NoteOrder::UpDownInclusive:
        std::for_each(up.begin(), up.begin() + n, add);
        std::for_each(down.begin(), down.begin() + n, add);
        break;
    case NoteOrder::DownUpInclusive:
        std::for_each(down.begin(), down.begin() + n, add);
        std::for_each(up.begin(), up.begin() + n, add);
        break;
    case NoteOrder::AsPlayed: {
        std::array<std::uint8_t, 128> played = up;
        std::sort(played.begin(), played.begin() + n,
                  [&](std::uint8_t a, std::uint8_t b) { return chord.key(a).stamp < chord.key(b).stamp; });
        std::for_each(played.begin(), played.begin() + n, add);
        break;
    }
    case NoteOrder::Converge: converge(up.data(), n, add); break;
    case NoteOrder::Diverge:
        converge(up.data(), n, add);
        std::reverse(pattern.notes.begin(), pattern.notes.begin() + pattern.length);
        break;
    case NoteOrder::ConvergeDiverge: convergeThenBack(up.data(), n, add); break;
    case NoteOrder::Pinky:
    case NoteOrder::Thumb: pedalNote(up.data(), n, order == NoteOrder::Pinky, add); break;
    case NoteOrder::Chord:
        pattern.wholeChord = true;
        add(up[0]);
        break;
    case NoteOrder::RandomOnce:
        std::for_each(up.begin(), up.begin() + n, add);
        for (int i = n - 1; i > 0; --i) { // Fisher-Yates
            std::swap(pattern.notes[static_cast<std::size_t>(i)],
                      pattern.notes[static_cast<std::size_t>(random.below(i + 1))]);
        }
        break;
    }
}
