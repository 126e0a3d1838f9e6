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
        Velocity1 = 33,     // the four value lanes of 16 steps: Velocity 1 to 16 are 33 to 48,
        Chance1 = 49,       // Chance 49 to 64,
        Offset1 = 65,       // Offset 65 to 80,
        Length1 = 81,       // Length 81 to 96,
        VelocitySteps = 97, // and their lengths
        ChanceSteps = 98,
        OffsetSteps = 99,
        LengthSteps = 100,
        Seed = 101,
        Last = Seed,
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

// The value lanes, each of laneLength steps and a length of its own.
enum class ValueLane : int { Velocity, Chance, Offset, Length };
inline constexpr int valueLaneCount = 4;
// Velocity n: 0 is the step's own velocity, 1 to 127 a MIDI 1.0 velocity.
inline constexpr int laneVelocityCount = 128;
// Chance n: 100% down to 0% in tens.
inline constexpr int chanceCount = 11;
constexpr int chancePercent(int value) noexcept { return 100 - 10 * std::clamp(value, 0, chanceCount - 1); }
// Offset n: -24 to +24 semitones, 0 the default.
inline constexpr int offsetCount = 49;
constexpr int offsetSemitones(int value) noexcept { return std::clamp(value, 0, offsetCount - 1) - 24; }
// Length n: 0 the Gate pin's share, else Gate's choice n - 1.
inline constexpr int lengthCount = 1 + static_cast<int>(gateHundredths.size());
inline constexpr int seedCount = 128;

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
