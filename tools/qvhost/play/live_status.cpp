/*
 * Packs held notes into bits that another thread reads, copies the shared values out for that
 * reader, and turns the copy into one line of text. setHeld belongs to the process callback and
 * snapshot to the main thread; they meet only in the atomics. statusLine and noteName work on
 * plain values, so the strings they allocate cost the callback nothing.
 */
#include "tools/qvhost/play/live_status.h"

#include <cstdio>

static_assert(std::atomic<double>::is_always_lock_free && std::atomic<std::uint64_t>::is_always_lock_free,
              "the process callback takes no lock");

void LiveStatus::setHeld(int note, bool held) noexcept {
    if (note < 0 || note > 127) {
        return;
    }
    // Note 60 is bit 60 of the first word, note 64 bit 0 of the second.
    const std::uint64_t bit = std::uint64_t{1} << (note % 64);
    std::atomic<std::uint64_t>& word = heldBits[note / 64];
    if (held) {
        // Setting or clearing one bit in a single atomic step leaves the word's other 63 notes as
        // they are.
        word.fetch_or(bit, std::memory_order_relaxed);
    } else {
        word.fetch_and(~bit, std::memory_order_relaxed);
    }
}

// Each value is loaded by itself, so a snapshot taken during a period may pair a new value with an
// older one.
LiveStatus::Snapshot LiveStatus::snapshot() const {
    Snapshot s;
    s.tempo = tempo.load(std::memory_order_relaxed);
    s.mode = mode.load(std::memory_order_relaxed);
    s.octave = octave.load(std::memory_order_relaxed);
    // Low word first and bits upward, which gives the held notes in order of pitch.
    for (int half = 0; half < 2; ++half) {
        const std::uint64_t word = heldBits[half].load(std::memory_order_relaxed);
        for (int bit = 0; bit < 64; ++bit) {
            if ((word >> bit) & 1) {
                s.held.push_back(half * 64 + bit);
            }
        }
    }
    s.sounding = sounding.load(std::memory_order_relaxed);
    s.rate = rate.load(std::memory_order_relaxed);
    s.latch = latch.load(std::memory_order_relaxed);
    s.step = step.load(std::memory_order_relaxed);
    for (const std::atomic<int>& pin : pins) {
        s.pins.push_back(pin.load(std::memory_order_relaxed));
    }
    s.clockState = clockState.load(std::memory_order_relaxed);
    s.xruns = xruns.load(std::memory_order_relaxed);
    return s;
}

std::string noteName(int note) {
    static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // For 61: 61 % 12 is 1, C#, and 61 / 12 - 1 is 4, so C#4.
    return names[note % 12] + std::to_string(note / 12 - 1);
}

std::string statusLine(const std::string& clock, const std::string& rate, const std::vector<std::string>& pins,
                       const LiveStatus::Snapshot& status) {
    char tempo[32] = "";
    if (status.tempo > 0) {
        std::snprintf(tempo, sizeof tempo, " %.1f BPM", status.tempo);
    }
    std::string held;
    for (int note : status.held) {
        held += " " + noteName(note);
    }
    const char* state = "";
    switch (status.clockState) {
    case LiveStatus::ClockState::Running: break;
    // Rolling is worth a word only where the clock can also stand still.
    case LiveStatus::ClockState::Rolling: state = clock == "transport" ? " rolling" : ""; break;
    case LiveStatus::ClockState::Stopped: state = " stopped"; break;
    case LiveStatus::ClockState::WaitingForStart: state = " waiting for Start"; break;
    }
    const std::string xruns = status.xruns == 0   ? ""
                              : status.xruns == 1 ? " | 1 xrun"
                                                  : " | " + std::to_string(status.xruns) + " xruns";
    std::string shown;
    for (const std::string& pin : pins) {
        shown += " | " + pin;
    }
    return "clock " + clock + state + tempo + shown + " | rate " + rate + " | held" + (held.empty() ? " -" : held) +
           (status.latch ? " | latch" : "") + " | sounding " +
           (status.sounding < 0 ? std::string("-") : noteName(status.sounding)) + " | step " +
           (status.step > 0 ? std::to_string(status.step) : std::string("-")) + xruns;
}
