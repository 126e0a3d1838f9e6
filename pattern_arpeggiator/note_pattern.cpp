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
    case NoteOrder::ConvergeDiverge: {
        std::array<std::uint8_t, 128> inward{};
        NotePattern once;
        converge(up.data(), n, Appender{once});
        std::copy(once.notes.begin(), once.notes.begin() + n, inward.begin());
        upThenBack(inward.data(), n, add);
        break;
    }
    case NoteOrder::Pinky:
    case NoteOrder::Thumb: {
        if (n == 1) {
            add(up[0]);
            break;
        }
        // Pinky: each note below the highest, then the highest (C G E G);
        // Thumb: the lowest, then each of the others (C E C G).
        const bool pinky = order == NoteOrder::Pinky;
        for (int i = 0; i < n - 1; ++i) {
            if (pinky) {
                add(up[static_cast<std::size_t>(i)]);
                add(up[static_cast<std::size_t>(n - 1)]);
            } else {
                add(up[0]);
                add(up[static_cast<std::size_t>(i + 1)]);
            }
        }
        break;
    }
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
