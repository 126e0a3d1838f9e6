#include "pattern_arpeggiator/note_pattern.h"

#include <algorithm>

namespace {

// A note and the octaves above it: one pitch of the chord the order runs over.
struct Place {
    std::uint8_t note = 0;
    std::uint8_t octave = 0;
};

// Appends to the pattern; its room (256) holds twice a full chord.
struct Appender {
    NotePattern& pattern;
    void operator()(Place place) noexcept {
        const auto i = static_cast<std::size_t>(pattern.length++);
        pattern.notes[i] = place.note;
        pattern.octaves[i] = place.octave;
    }
};

// a[0..n) ascending, then back without repeating the turning notes: C E G E.
void upThenBack(const Place* a, int n, Appender add) noexcept {
    for (int i = 0; i < n; ++i) {
        add(a[i]);
    }
    for (int i = n - 2; i >= 1; --i) {
        add(a[i]);
    }
}

void converge(const Place* a, int n, Appender add) noexcept {
    for (int low = 0, high = n - 1; low <= high; ++low, --high) {
        add(a[low]);
        if (high != low) {
            add(a[high]);
        }
    }
}

// Converge, then back without repeating the turning notes: C B E G E B.
void convergeThenBack(const Place* a, int n, Appender add) noexcept {
    NotePattern once;
    converge(a, n, Appender{once});
    std::array<Place, 128> order{};
    for (int i = 0; i < n; ++i) {
        order[static_cast<std::size_t>(i)] = {once.notes[static_cast<std::size_t>(i)],
                                              once.octaves[static_cast<std::size_t>(i)]};
    }
    upThenBack(order.data(), n, add);
}

// Pinky: each note below the highest, then the highest (C G E G); Thumb:
// the lowest, then each of the others (C E C G). A note alone is itself.
void pedalNote(const Place* a, int n, bool highest, Appender add) noexcept {
    if (n == 1) {
        add(a[0]);
        return;
    }
    for (int i = 0; i < n - 1; ++i) {
        add(highest ? a[i] : a[0]);
        add(highest ? a[n - 1] : a[i + 1]);
    }
}

// The chord's pitches over the octaves, ascending, each pitch once (from the
// key that is that pitch itself, where one is) and none above 127.
int placesOf(const HeldChord& chord, int octaves, std::array<Place, 128>& up) noexcept {
    std::array<Place, 128> byPitch{};
    gmpi::midi::NoteSet taken;
    for (int octave = 0; octave < octaves; ++octave) {
        chord.notes().forEach([&](int note) {
            const int pitch = note + 12 * octave;
            if (pitch <= 127 && !taken.test(pitch)) {
                taken.set(pitch);
                byPitch[static_cast<std::size_t>(pitch)] = {static_cast<std::uint8_t>(note),
                                                            static_cast<std::uint8_t>(octave)};
            }
        });
    }
    int n = 0;
    taken.forEach([&](int pitch) { up[static_cast<std::size_t>(n++)] = byPitch[static_cast<std::size_t>(pitch)]; });
    return n;
}

} // namespace

void buildPattern(NotePattern& pattern, NoteOrder order, const HeldChord& chord, PatternRandom& random,
                  int rangeOctaves) noexcept {
    pattern.length = 0;
    pattern.wholeChord = false;
    pattern.range = rangeOctaves > 1;
    pattern.chord = chord.notes();
    std::array<Place, 128> up{};
    const int n = placesOf(chord, order == NoteOrder::Chord ? 1 : std::max(rangeOctaves, 1), up);
    if (n == 0) {
        return;
    }
    std::array<Place, 128> down{};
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
        // Over a range, as played in each octave in turn.
        std::array<Place, 128> played = up;
        std::sort(played.begin(), played.begin() + n, [&](Place a, Place b) {
            return a.octave != b.octave ? a.octave < b.octave : chord.key(a.note).stamp < chord.key(b.note).stamp;
        });
        std::for_each(played.begin(), played.begin() + n, add);
        break;
    }
    case NoteOrder::Converge: converge(up.data(), n, add); break;
    case NoteOrder::Diverge:
        converge(up.data(), n, add);
        std::reverse(pattern.notes.begin(), pattern.notes.begin() + pattern.length);
        std::reverse(pattern.octaves.begin(), pattern.octaves.begin() + pattern.length);
        break;
    case NoteOrder::ConvergeDiverge: convergeThenBack(up.data(), n, add); break;
    case NoteOrder::Pinky:
    case NoteOrder::Thumb: pedalNote(up.data(), n, order == NoteOrder::Pinky, add); break;
    case NoteOrder::Chord:
        // The whole chord in each octave of the range, upwards.
        pattern.wholeChord = true;
        for (int octave = 0; octave < std::max(rangeOctaves, 1) && up[0].note + 12 * octave <= 127; ++octave) {
            add({up[0].note, static_cast<std::uint8_t>(octave)});
        }
        break;
    case NoteOrder::RandomOnce:
        std::for_each(up.begin(), up.begin() + n, add);
        for (int i = n - 1; i > 0; --i) { // Fisher-Yates
            const auto j = static_cast<std::size_t>(random.below(i + 1));
            std::swap(pattern.notes[static_cast<std::size_t>(i)], pattern.notes[j]);
            std::swap(pattern.octaves[static_cast<std::size_t>(i)], pattern.octaves[j]);
        }
        break;
    }
}
