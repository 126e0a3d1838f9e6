// The value lanes: a velocity, a chance, an offset and a length for each
// step, each lane with its own length beside the rhythm lane's.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "midi/scaling.h"
#include "pattern_arpeggiator/pattern_pins.h"
#include "tests/pattern_arpeggiator/pattern_rig.h"

namespace {

constexpr std::int64_t period = 480;
constexpr std::int64_t high = 240;
constexpr std::int64_t firstRise = 480;
constexpr int C = 60, E = 64, G = 67;

constexpr std::int64_t rise(int step) { return firstRise + period * (step - 1); } // step from 1

std::int32_t first(ValueLane lane) {
    constexpr std::int32_t firsts[] = {PatternPin::Velocity1, PatternPin::Chance1, PatternPin::Offset1,
                                       PatternPin::Length1};
    return firsts[static_cast<int>(lane)];
}

std::int32_t stepsPin(ValueLane lane) { return PatternPin::VelocitySteps + static_cast<int>(lane); }

// A value lane of these pin values, its length theirs.
PatternRig& valueLane(PatternRig& rig, ValueLane lane, const std::vector<int>& values) {
    rig.set(stepsPin(lane), static_cast<int>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) {
        rig.set(first(lane) + static_cast<int>(i), values[i]);
    }
    return rig;
}

// C E G held, struck at 100, played for `steps` steps at Gate 50 %.
PatternRig played(ValueLane lane, const std::vector<int>& values, int steps, int gate = 3) {
    PatternRig rig;
    rig.key(C, 100).key(E, 100).key(G, 100).set(PatternPin::Gate, gate);
    valueLane(rig, lane, values);
    rig.clock(firstRise, steps, period, high).play(rise(steps + 2));
    return rig;
}

std::uint16_t sixteen(int velocity) {
    return static_cast<std::uint16_t>(gmpi::midi::scaleUpBits(static_cast<std::uint32_t>(velocity), 7, 16));
}

TEST(ValueLaneTest, VelocityGivesEachStepItsOwnOrTheNumber) {
    const PatternRig rig = played(ValueLane::Velocity, {0, 127, 30}, 4); // Step, 127, 30
    std::vector<std::uint16_t> velocities;
    for (const PatternRig::Note& note : rig.notes()) {
        velocities.push_back(note.velocity);
    }
    EXPECT_EQ(velocities, (std::vector<std::uint16_t>{sixteen(100), 0xFFFF, sixteen(30), sixteen(100)}));
}

TEST(ValueLaneTest, AnAccentStepRaisesTheLanesVelocity) {
    PatternRig rig;
    rig.key(C, 100).set(PatternPin::Step1, static_cast<int>(StepKind::Accent)).set(PatternPin::Steps, 1);
    valueLane(rig, ValueLane::Velocity, {80});
    rig.clock(firstRise, 1, period, high).play(rise(3));
    ASSERT_EQ(rig.notes().size(), 1u);
    EXPECT_EQ(rig.notes()[0].velocity, sixteen(80) + (30 << 9)); // Accent's default, +30
}

// 0 % never plays and holds the order, as a Rest does; the lane of two
// beside the order of three makes every other step silent.
TEST(ValueLaneTest, ChanceZeroIsARest) {
    const PatternRig rig = played(ValueLane::Chance, {0, 10}, 6); // 100 %, 0 %
    EXPECT_EQ(rig.pitches(), (std::vector<int>{C, E, G}));
    std::vector<std::int64_t> onsets;
    for (const PatternRig::Note& note : rig.notes()) {
        onsets.push_back(note.on);
    }
    EXPECT_EQ(onsets, (std::vector<std::int64_t>{rise(1), rise(3), rise(5)}));
}

// Between, a draw of the module's own generator: the same every run.
TEST(ValueLaneTest, ChanceDrawsTheSameEveryRun) {
    const std::vector<int> half(16, 5); // 50 %
    const std::vector<int> notes = played(ValueLane::Chance, half, 64).pitches();
    EXPECT_GT(notes.size(), 16u);
    EXPECT_LT(notes.size(), 48u);
    EXPECT_EQ(played(ValueLane::Chance, half, 64).pitches(), notes);
}

// Offsets in semitones (the pin's value 24 is 0); a note moved out of 0..127
// is left out, and the order moves on all the same.
TEST(ValueLaneTest, OffsetMovesTheStepsNotes) {
    EXPECT_EQ(played(ValueLane::Offset, {24, 36, 0}, 6).pitches(),
              (std::vector<int>{C, E + 12, G - 24, C, E + 12, G - 24}));
    PatternRig rig;
    rig.key(120, 100).key(124, 100);
    valueLane(rig, ValueLane::Offset, {24, 36}); // 0, +12
    rig.clock(firstRise, 4, period, high).play(rise(6));
    EXPECT_EQ(rig.pitches(), (std::vector<int>{120, 120})); // 124 and 132 left out
}

// Length: the Gate pin's share (50 %), or a share of its own.
TEST(ValueLaneTest, LengthGivesEachStepItsGate) {
    const PatternRig rig = played(ValueLane::Length, {0, 9, 3}, 3); // Gate, 200 %, 25 %
    std::vector<std::int64_t> lengths;
    for (const PatternRig::Note& note : rig.notes()) {
        lengths.push_back(note.off - note.on);
    }
    EXPECT_EQ(lengths, (std::vector<std::int64_t>{period / 2, 2 * period, period / 4}));
}

// Each lane its own length, here Offset's three beside bars of four steps;
// Lane Restart starts every lane again at its bar lines.
TEST(ValueLaneTest, LanesRunOnTheirOwnLengthsAndRestartTogether) {
    PatternRig rig;
    rig.key(C, 100).set(PatternPin::Steps, 3).set(PatternPin::LaneRestart, static_cast<int>(LaneRestart::EveryBar));
    valueLane(rig, ValueLane::Offset, {24, 25, 26}); // 0, +1, +2
    for (int step : {1, 5}) {
        rig.set(PatternPin::Bar, 1, rise(step)).set(PatternPin::Bar, 0, rise(step) + 1);
    }
    rig.clock(firstRise, 7, period, high).play(rise(9));
    EXPECT_EQ(rig.pitches(), (std::vector<int>{C, C + 1, C + 2, C, C, C + 1, C + 2}));
}

} // namespace
