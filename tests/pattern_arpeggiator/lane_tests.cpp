// The rhythm lane: rests, ties, accents, maybes and its own length; Reset.
#include <vector>

#include <gtest/gtest.h>

#include "pattern_arpeggiator/pattern_pins.h"
#include "tests/pattern_arpeggiator/pattern_rig.h"

namespace {

constexpr std::int64_t period = 480;
constexpr std::int64_t high = 240;
constexpr std::int64_t firstRise = 480;
constexpr int C = 60, E = 64, G = 67, B = 71;

constexpr std::int64_t rise(int step) { return firstRise + period * (step - 1); } // step from 1

PatternRig& lane(PatternRig& rig, const std::vector<StepKind>& steps) {
    rig.set(PatternPin::Steps, static_cast<int>(steps.size()));
    for (std::size_t i = 0; i < steps.size(); ++i) {
        rig.set(PatternPin::Step1 + static_cast<int>(i), static_cast<int>(steps[i]));
    }
    return rig;
}

std::vector<std::int64_t> onsets(const PatternRig& rig) {
    std::vector<std::int64_t> frames;
    for (const PatternRig::Note& note : rig.notes()) {
        frames.push_back(note.on);
    }
    return frames;
}

TEST(LaneTest, ALaneShorterThanTheCycleMakesAPolymeterAndRestsHoldTheOrder) {
    PatternRig rig;
    rig.key(C, 100).key(E, 100).key(G, 100).key(B, 100);
    lane(rig, {StepKind::On, StepKind::Rest, StepKind::On});
    rig.clock(firstRise, 9, period, high).play(rise(11));
    EXPECT_EQ(rig.pitches(), (std::vector<int>{C, E, G, B, C, E}));
    EXPECT_EQ(onsets(rig), (std::vector<std::int64_t>{rise(1), rise(3), rise(4), rise(6), rise(7), rise(9)}));
}

struct TieCase {
    const char* name;
    int gate;
    std::int64_t off; // of the tied note, struck at step 2
};

class TieTest : public ::testing::TestWithParam<TieCase> {};

// On, On, Tie, On: the second note lasts to where the Tie step's gate ends,
// and the order does not advance on the Tie.
TEST_P(TieTest, ATieLengthensTheNoteBeforeIt) {
    PatternRig rig;
    rig.key(C, 100).key(E, 100).key(G, 100);
    lane(rig, {StepKind::On, StepKind::On, StepKind::Tie, StepKind::On}).set(PatternPin::Gate, GetParam().gate);
    rig.clock(firstRise, 4, period, high).play(rise(8));
    const std::vector<PatternRig::Note> notes = rig.notes();
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(rig.pitches(), (std::vector<int>{C, E, G}));
    EXPECT_EQ(notes[1].on, rise(2));
    EXPECT_EQ(notes[1].off, GetParam().off);
    EXPECT_EQ(notes[2].on, rise(4));
}

INSTANTIATE_TEST_SUITE_P(Gates, TieTest,
                         ::testing::Values(TieCase{"Clock", 0, rise(3) + high},
                                           TieCase{"Half", 3, rise(3) + period / 2},
                                           TieCase{"Double", 8, rise(3) + 2 * period}),
                         [](const ::testing::TestParamInfo<TieCase>& info) { return info.param.name; });

TEST(TieTest, ATieAfterARestIsSilent) {
    PatternRig rig;
    rig.key(C, 100);
    lane(rig, {StepKind::On, StepKind::Rest, StepKind::Tie}).set(PatternPin::Gate, 3);
    rig.clock(firstRise, 6, period, high).play(rise(8));
    const std::vector<PatternRig::Note> notes = rig.notes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[1].on, rise(4));
    EXPECT_EQ(notes[1].off, rise(4) + period / 2);
}

// A note lengthened ahead for a Tie ends where that step's gate would,
// though the Clock stops before it.
TEST(TieTest, ANoteWaitingForATieEndsWhenTheClockStops) {
    PatternRig rig;
    rig.key(C, 100);
    lane(rig, {StepKind::On, StepKind::Tie}).set(PatternPin::Gate, 3);
    rig.clock(firstRise, 3, period, high).play(rise(10));
    const std::vector<PatternRig::Note> notes = rig.notes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[1].on, rise(3));
    EXPECT_EQ(notes[1].off, rise(4) + period / 2);
}

TEST(LaneTest, AccentRaisesTheVelocityUpToTheTop) {
    for (const int accent : {0, 1, 2, 3}) {
        PatternRig rig;
        rig.key(C, 100, -1, 40).key(E, 100, -1, 125);
        lane(rig, {StepKind::On, StepKind::On, StepKind::Accent, StepKind::Accent}).set(PatternPin::Accent, accent);
        rig.clock(firstRise, 4, period, high).play(rise(6));
        const std::vector<PatternRig::Note> notes = rig.notes();
        ASSERT_EQ(notes.size(), 4u);
        const int steps = 10 * (accent + 1);
        EXPECT_EQ(notes[2].velocity, notes[0].velocity + (steps << 9)) << "accent " << steps;
        EXPECT_EQ(notes[3].velocity, 0xFFFF) << "accent " << steps; // 125 + 10 is past 127
    }
}

TEST(LaneTest, MaybePlaysAboutHalfTheStepsTheSameOnEveryRun) {
    std::vector<std::int64_t> first;
    for (int run = 0; run < 2; ++run) {
        PatternRig rig;
        rig.key(C, 100).key(E, 100).key(G, 100);
        lane(rig, {StepKind::Maybe});
        rig.clock(firstRise, 64, period, high).play(rise(66));
        const std::vector<int> pitches = rig.pitches();
        ASSERT_GT(pitches.size(), 20u);
        ASSERT_LT(pitches.size(), 44u);
        for (std::size_t i = 0; i < pitches.size(); ++i) {
            EXPECT_EQ(pitches[i], (std::vector<int>{C, E, G})[i % 3]); // a rest does not advance the order
        }
        if (run == 0) {
            first = onsets(rig);
        } else {
            EXPECT_EQ(onsets(rig), first);
        }
    }
}

TEST(LaneTest, StepsOutsideTheListAreTheNearest) {
    PatternRig rig;
    rig.key(C, 100).key(E, 100);
    lane(rig, {StepKind::On, StepKind::Rest}).set(PatternPin::Steps, 0).set(PatternPin::Step1 + 1, 42);
    rig.clock(firstRise, 4, period, high).play(rise(6));
    EXPECT_EQ(rig.pitches(), (std::vector<int>{C, E, C, E})); // a lane of 1 step, On
}

TEST(ResetTest, ResetEndsTheNoteAndStartsOrderAndLaneAgain) {
    PatternRig rig;
    rig.key(C, 100).key(E, 100).key(G, 100);
    lane(rig, {StepKind::On, StepKind::On, StepKind::Rest}).set(PatternPin::Gate, 8);
    rig.clock(firstRise, 6, period, high);
    rig.set(PatternPin::Reset, 1, rise(2) + 300).set(PatternPin::Reset, 0, rise(2) + 350); // the Clock low
    rig.play(rise(8));
    const std::vector<PatternRig::Note> notes = rig.notes();
    ASSERT_GE(notes.size(), 4u);
    EXPECT_EQ(notes[1].off, rise(2) + 300);                      // ended by the Reset
    EXPECT_EQ(rig.pitches(), (std::vector<int>{C, E, C, E, G})); // steps 3 to 5 are the lane's 1 to 3
    EXPECT_EQ(notes[2].on, rise(3));
}

TEST(ResetTest, ResetWhileTheClockIsHighPlaysTheFirstStepAtOnce) {
    PatternRig rig;
    rig.key(C, 100).key(E, 100).key(G, 100);
    rig.clock(firstRise, 3, period, high).set(PatternPin::Reset, 1, rise(2) + 100);
    rig.play(rise(5));
    EXPECT_EQ(rig.pitches(), (std::vector<int>{C, E, C, E}));
    EXPECT_EQ(onsets(rig), (std::vector<std::int64_t>{rise(1), rise(2), rise(2) + 100, rise(3)}));
}

TEST(ResetTest, ResetRepeatsTheRandomChoicesFromTheStart) {
    PatternRig rig;
    rig.set(PatternPin::Order, static_cast<int>(NoteOrder::Random));
    rig.key(C, 100).key(E, 100).key(G, 100).key(B, 100);
    lane(rig, {StepKind::Maybe, StepKind::On});
    rig.clock(firstRise, 32, period, high);
    rig.set(PatternPin::Reset, 1, rise(17) - 10).set(PatternPin::Reset, 0, rise(17) - 5);
    rig.play(rise(34));
    std::vector<int> before, after;
    for (const PatternRig::Note& note : rig.notes()) {
        (note.on < rise(17) ? before : after).push_back(note.pitch);
    }
    EXPECT_EQ(before, after);
    EXPECT_GT(before.size(), 8u);
}

} // namespace

namespace {

// Bars of three steps, as 3/8 at eighths: a bar line on the frame of every
// third rise from the first.
PatternRig& barsOfThree(PatternRig& rig, int steps) {
    for (int step = 1; step <= steps; step += 3) {
        rig.set(PatternPin::Bar, 1, rise(step)).set(PatternPin::Bar, 0, rise(step) + 1);
    }
    return rig;
}

struct BarSwingCase {
    const char* name;
    bool bars;
    std::vector<std::int64_t> onsets;
};

class BarSwingTest : public ::testing::TestWithParam<BarSwingCase> {};

// Swing 75 %: the second of each pair half a period late. With Bar the
// pairs count from each bar line, so every downbeat is straight; without
// it from Reset, and bar 2's downbeat (step 4) is late.
TEST_P(BarSwingTest, PairsCountFromTheBarLine) {
    PatternRig rig;
    rig.key(C, 100).set(PatternPin::Swing, 6).set(PatternPin::Gate, 3); // 75 %, 50 %
    if (GetParam().bars) {
        barsOfThree(rig, 7);
    }
    rig.clock(firstRise, 7, period, high).play(rise(9));
    EXPECT_EQ(onsets(rig), GetParam().onsets);
}

constexpr std::int64_t late = period / 2;
INSTANTIATE_TEST_SUITE_P(
    Bars, BarSwingTest,
    ::testing::Values(
        BarSwingCase{"WithBar", true, {rise(1), rise(2) + late, rise(3), rise(4), rise(5) + late, rise(6), rise(7)}},
        BarSwingCase{
            "WithoutBar", false, {rise(1), rise(2) + late, rise(3), rise(4) + late, rise(5), rise(6) + late, rise(7)}}),
    [](const ::testing::TestParamInfo<BarSwingCase>& info) { return info.param.name; });

struct LaneRestartCase {
    const char* name;
    LaneRestart restart;
    std::vector<std::int64_t> onsets;
};

class LaneRestartTest : public ::testing::TestWithParam<LaneRestartCase> {};

// A lane of five steps, its first On and the rest Rest, over bars of three:
// where the lane starts again, a note; elsewhere the lane runs on.
TEST_P(LaneRestartTest, StartsTheLaneAgainAtItsBarLines) {
    PatternRig rig;
    rig.key(C, 100).set(PatternPin::LaneRestart, static_cast<int>(GetParam().restart));
    lane(rig, {StepKind::On, StepKind::Rest, StepKind::Rest, StepKind::Rest, StepKind::Rest});
    barsOfThree(rig, 13).clock(firstRise, 13, period, high).play(rise(15));
    EXPECT_EQ(onsets(rig), GetParam().onsets);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, LaneRestartTest,
    ::testing::Values(
        LaneRestartCase{"Off", LaneRestart::Off, {rise(1), rise(6), rise(11)}},
        LaneRestartCase{"EveryBar", LaneRestart::EveryBar, {rise(1), rise(4), rise(7), rise(10), rise(13)}},
        LaneRestartCase{"Every2Bars", LaneRestart::Every2Bars, {rise(1), rise(6), rise(7), rise(12), rise(13)}},
        LaneRestartCase{"Every4Bars", LaneRestart::Every4Bars, {rise(1), rise(6), rise(11), rise(13)}}),
    [](const ::testing::TestParamInfo<LaneRestartCase>& info) { return info.param.name; });

// A bar line between steps: the next step is the bar's first.
TEST(BarTest, ABarLineBetweenStepsMakesTheNextStepTheBarsFirst) {
    PatternRig rig;
    rig.key(C, 100).set(PatternPin::LaneRestart, static_cast<int>(LaneRestart::EveryBar));
    lane(rig, {StepKind::On, StepKind::Rest, StepKind::Rest, StepKind::Rest, StepKind::Rest});
    rig.set(PatternPin::Bar, 1, rise(3) + 100).set(PatternPin::Bar, 0, rise(3) + 101);
    rig.clock(firstRise, 6, period, high).play(rise(8));
    EXPECT_EQ(onsets(rig), (std::vector<std::int64_t>{rise(1), rise(4)}));
}

} // namespace
