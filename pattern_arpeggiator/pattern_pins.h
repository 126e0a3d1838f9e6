#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

// The Pattern Arpeggiator's pin ids, in the order it registers its pins; its
// description document lists them in the same order.
struct PatternPin {
    enum : std::int32_t {
        Clock = 0,
        Reset = 1,
        Order = 2,
        Octaves = 3,
        OctaveOrder = 4,
        Gate = 5,
        Swing = 6,
        Steps = 7,
        Step1 = 8, // Step 1 to Step 16 are 8 to 23
        Ratchet = 24,
        Velocity = 25,
        Accent = 26,
        Latch = 27,
        Retrigger = 28,
        MidiIn = 29,
        MidiOut = 30,
        // Pins added since, after the first 31, whose ids hosts' saved patches keep.
        Bar = 31,
        LaneRestart = 32,
        Last = LaneRestart,
    };
};

inline constexpr int laneLength = 16; // the Step pins

// Each enum pin's choices, by their values in the document.
enum class NoteOrder : int {
    Up,
    Down,
    UpDown,
    UpDownInclusive,
    DownUp,
    DownUpInclusive,
    AsPlayed,
    Converge,
    Diverge,
    ConvergeDiverge,
    Pinky,
    Thumb,
    Chord,
    Random,
    RandomOnce,
    RandomWalk,
};
enum class OctaveOrder : int { Up, Down, UpDown, Random, Range };
enum class StepKind : int { On, Rest, Tie, Accent, Ratchet2, Ratchet3, Ratchet4, Maybe };
enum class RatchetMode : int { Repeat, ThroughTheChord };
enum class VelocityChoice : int { AsPlayed, FirstKey, LastKey, Fixed64, Fixed80, Fixed100, Fixed127 };
enum class LatchMode : int { Off, Hold, Add };
enum class Retrigger : int { Off, FirstKey, AtCycleEnd };
enum class LaneRestart : int { Off, EveryBar, Every2Bars, Every4Bars };

// Shares of the Clock's period, in hundredths; Gate's first choice, Clock,
// is 0 and means "until the Clock falls".
inline constexpr std::array<int, 9> gateHundredths = {0, 10, 25, 50, 75, 90, 100, 150, 200};
inline constexpr std::array<int, 7> swingPercent = {50, 54, 58, 63, 67, 71, 75};
inline constexpr std::array<int, 4> accentSteps = {10, 20, 30, 40}; // in MIDI 1.0 velocity steps
inline constexpr std::array<std::uint8_t, 4> fixedVelocities = {64, 80, 100, 127};
inline constexpr int maxOctaves = 5;
inline constexpr std::array<int, 4> laneRestartBars = {0, 1, 2, 4}; // 0: never

// A host may send any value: one outside the choices counts as the nearest.
template <typename Choice>
constexpr Choice choiceOf(std::int32_t value, int count) noexcept {
    return static_cast<Choice>(std::clamp(value, 0, count - 1));
}
inline constexpr int noteOrderCount = 16;
inline constexpr int octaveOrderCount = 5;
inline constexpr int stepKindCount = 8;
inline constexpr int ratchetModeCount = 2;
inline constexpr int velocityChoiceCount = 7;
inline constexpr int latchModeCount = 3;
inline constexpr int retriggerCount = 3;
