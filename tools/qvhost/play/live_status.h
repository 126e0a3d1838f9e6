#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// What a player sees of a live run, handed from the process callback to the
// main thread through atomics: the callback stores, the main thread loads;
// nothing allocates or locks.
class LiveStatus {
public:
    // The callback's side.
    void setTempo(double bpm) noexcept { tempo.store(bpm, std::memory_order_relaxed); }
    void setMode(int value) noexcept { mode.store(value, std::memory_order_relaxed); }
    void setOctave(int value) noexcept { octave.store(value, std::memory_order_relaxed); }
    void setHeld(int note, bool held) noexcept;
    void setSounding(int note) noexcept { sounding.store(note, std::memory_order_relaxed); } // -1: none
    void setRate(int index) noexcept { rate.store(index, std::memory_order_relaxed); } // -1: the one set at the start
    void setLatch(bool on) noexcept { latch.store(on, std::memory_order_relaxed); }
    // The Clock's steps since the start or the last Reset: 1 on the first.
    void setStep(int count) noexcept { step.store(count, std::memory_order_relaxed); }
    // The value of the nth pin a controller steers (of the first maxPins).
    static constexpr std::size_t maxPins = 8;
    void setPin(std::size_t index, int value) noexcept {
        if (index < maxPins) {
            pins[index].store(value, std::memory_order_relaxed);
        }
    }
    // The clock's source, as far as it says: transport rolling or stopped, MIDI clock waiting.
    enum class ClockState { Running, Rolling, Stopped, WaitingForStart };
    void setClockState(ClockState state) noexcept { clockState.store(state, std::memory_order_relaxed); }
    // From JACK's xrun callback.
    void countXrun() noexcept { xruns.fetch_add(1, std::memory_order_relaxed); }

    // The main thread's side.
    struct Snapshot {
        double tempo = 0;
        int mode = 0;
        int octave = 0;
        std::vector<int> held; // by pitch
        int sounding = -1;
        int rate = -1;
        bool latch = false;
        int step = 0;          // 0: none yet
        std::vector<int> pins; // maxPins values, by the steered pins' order
        ClockState clockState = ClockState::Running;
        int xruns = 0;
    };
    Snapshot snapshot() const;

private:
    std::atomic<double> tempo{0};
    std::atomic<int> mode{0};
    std::atomic<int> octave{0};
    std::atomic<std::uint64_t> heldBits[2] = {0, 0}; // notes 0 to 63, 64 to 127
    std::atomic<int> sounding{-1};
    std::atomic<int> rate{-1};
    std::atomic<bool> latch{false};
    std::atomic<int> step{0};
    std::atomic<int> pins[maxPins] = {};
    std::atomic<ClockState> clockState{ClockState::Running};
    std::atomic<int> xruns{0};
};

// A note's name, C4 for 60.
std::string noteName(int note);

// The line: "clock internal 120 BPM | Mode Up/Down | Octave 2 | rate 1/16 | held C4 E4 G4 | sounding E5 | step 7",
// each of the pins shown as "Name Label" (the arpeggiator's Mode and
// Octave, and every pin a controller steers), "| latch" after the held keys
// while the latch is on, the transport's "rolling" or "stopped" or MIDI
// clock's "waiting for Start" after the clock, and "| 2 xruns" at the end
// once the server has had any.
std::string statusLine(const std::string& clock, const std::string& rate, const std::vector<std::string>& pins,
                       const LiveStatus::Snapshot& status);
