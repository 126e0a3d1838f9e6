#pragma once

#include <array>
#include <cstdint>
#include <limits>

#include "midi/note_set.h"

// The arpeggio's notes that sound, one per note number: no pitch ever
// overlaps itself. Each knows the key it came from, where it goes out, and
// when it ends: at a frame or at the Clock's fall.
class Voices {
public:
    using NoteSet = gmpi::midi::NoteSet;
    static constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();

    enum class Until : std::uint8_t { Frame, ClockFall };

    struct Voice {
        std::int64_t end = never;   // with Until::Frame
        std::int64_t fallDelay = 0; // with Until::ClockFall: frames after the fall (a swung start)
        Until until = Until::Frame;
        std::uint8_t key = 0;
        std::uint8_t channel = 0;
        std::uint8_t group = 0;
        bool tieable = false; // struck by the latest strike: a Tie lengthens it
        // Lengthened ahead for a Tie on the next step, to where that step's
        // gate will end: its rise sets the end again, any other step ends it.
        bool awaitingTie = false;
    };

    bool sounding(int note) const noexcept { return on.test(note); }
    bool empty() const noexcept { return on.empty(); }
    const NoteSet& notes() const noexcept { return on; }
    const Voice& operator[](int note) const noexcept { return voices[static_cast<std::size_t>(note)]; }

    void start(int note, const Voice& voice) noexcept {
        voices[static_cast<std::size_t>(note)] = voice;
        on.set(note);
        dirty = true;
    }
    void stop(int note) noexcept {
        on.clear(note);
        dirty = true;
    }
    // Changes one voice's ending.
    template <typename F>
    void update(int note, F&& change) noexcept {
        change(voices[static_cast<std::size_t>(note)]);
        dirty = true;
    }

    // The earliest frame a voice ends at; never for none.
    std::int64_t nextEnd() const noexcept {
        if (dirty) {
            earliest = never;
            on.forEach([&](int note) {
                const Voice& voice = voices[static_cast<std::size_t>(note)];
                if (voice.until == Until::Frame && voice.end < earliest) {
                    earliest = voice.end;
                }
            });
            dirty = false;
        }
        return earliest;
    }

private:
    NoteSet on;
    std::array<Voice, 128> voices{};
    mutable std::int64_t earliest = never;
    mutable bool dirty = false;
};
