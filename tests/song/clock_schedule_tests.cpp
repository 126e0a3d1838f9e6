#include "song/clock_schedule.h"

#include <cmath>
#include <utility>

#include <gtest/gtest.h>

namespace {

constexpr std::int64_t tenMinutesOfSixteenths = 10 * 60 * 2 * 4; // 120 BPM: 2 beats a second

// Steps counted from each bar line: in 7/8 (3.5 quarters a bar) quarter
// steps fall on every downbeat, the bar's last step cut short, swing on the
// bar's own odd steps; past the last bar start the count goes on.
TEST(ClockScheduleTest, StepsStartAgainAtEveryBarLine) {
    ClockSchedule clock(TempoMap(120), 1.0, 0.5, 0.2, 48000);
    clock.restartAtBars({0, 3.5, 7});
    const double beats[] = {0, 1.2, 2, 3.2, 3.5, 4.7, 5.5, 6.7, 7, 8.2, 9, 10.2};
    for (std::int64_t k = 0; k < 12; ++k) {
        EXPECT_DOUBLE_EQ(clock.beatOf(k), beats[k]) << k;
        EXPECT_EQ(clock.rise(k), std::llround(beats[k] * 24000)) << k;
        EXPECT_EQ(clock.riseTick(k, 960), std::llround(beats[k] * 960)) << k;
    }
    EXPECT_EQ(clock.fall(3), std::llround(3.5 * 24000) - 1); // 3.2 + 0.5 would pass the bar line
    EXPECT_EQ(clock.fallTick(0, 960), 480);
}

// Dotted eighths swung on the bar grid: 4/4 holds five and a third, and the
// sixth, swung, would rise a fortieth of a beat before the bar line. It keeps
// its place instead (cut short by the bar, as an unswung last step is), so no
// note is a blip; the other odd steps swing.
TEST(ClockScheduleTest, SwingLeavesNoBlipBeforeABarLine) {
    ClockSchedule clock(TempoMap(120), 0.75, 0.5, 0.3, 48000);
    clock.restartAtBars({0, 4, 8, 12});
    const double bar[] = {0, 0.975, 1.5, 2.475, 3, 3.75};
    for (std::int64_t k = 0; k < 6; ++k) {
        EXPECT_DOUBLE_EQ(clock.beatOf(k), bar[k]) << k;
        EXPECT_DOUBLE_EQ(clock.beatOf(k + 6), 4 + bar[k]) << k + 6;
    }
    for (std::int64_t k = 0; k < 18; ++k) {
        EXPECT_GE(clock.fall(k) - clock.rise(k), 0.25 * 24000 - 1) << "step " << k << " is a blip";
    }
}

// At any resolution (960; 20,160, at which a file of 10,080 is written,
// where a tick is less than a sample and a half), a swung gate that reaches
// the next rise ends exactly where that step begins: eighths, half a step
// swung, half gated.
TEST(ClockScheduleTest, SwungNotesEndOnTheNextStepsTickAtAnyResolution) {
    const ClockSchedule clock(TempoMap(120), 0.5, 0.5, 0.5, 48000);
    for (const int resolution : {960, 10080, 20160}) {
        const std::int64_t half = resolution / 4; // half of an eighth
        for (std::int64_t k = 0; k < 16; ++k) {
            EXPECT_EQ(clock.fallTick(k, resolution) - clock.riseTick(k, resolution), half) << resolution << ", " << k;
        }
        EXPECT_EQ(clock.fallTick(1, resolution), clock.riseTick(2, resolution));
    }
}

// Bars of one length from beat 0, as live play counts them: dotted quarters
// in 4/4 start again on every downbeat, before 0 too; stepAt finds each.
TEST(ClockScheduleTest, StepsStartAgainAtEveryBarOfOneLength) {
    ClockSchedule clock(TempoMap(120), 1.5, 0.5, 0, 48000);
    clock.restartEveryBar(4);
    const std::pair<std::int64_t, double> steps[] = {{-3, -4}, {-1, -1}, {0, 0}, {1, 1.5}, {2, 3},
                                                     {3, 4},   {4, 5.5}, {6, 8}, {7, 9.5}};
    for (const auto& [step, beat] : steps) {
        EXPECT_DOUBLE_EQ(clock.beatOf(step), beat) << step;
        EXPECT_EQ(clock.stepAt(beat), step) << step;
        EXPECT_EQ(clock.stepAt(beat + 0.2), step) << step;
    }
    EXPECT_EQ(clock.fall(2), std::llround(3.75 * 24000)); // the bar's last step, half of 1.5 long
    EXPECT_EQ(clock.stepAt(3.9), 2);                      // the rest of the bar is its last step's
}

TEST(ClockScheduleTest, SixteenthsAt120BpmRiseEvery6000SamplesWithoutDrift) {
    const ClockSchedule clock(TempoMap(120), 0.25, 0.5, 0.0, 48000);
    for (std::int64_t k = 0; k <= tenMinutesOfSixteenths; ++k) {
        ASSERT_EQ(clock.rise(k), 6000 * k) << k;
        ASSERT_EQ(clock.fall(k), 6000 * k + 3000) << k;
    }
}

TEST(ClockScheduleTest, UnevenStepsAreRoundedFromTheStartEachTime) {
    // 130 BPM in 1/16 notes: 11520000 / 2080 samples a step.
    const ClockSchedule clock(TempoMap(130), 0.25, 0.5, 0.0, 48000);
    for (std::int64_t k = 0; k <= 130 * 4 * 10; ++k) {
        const std::int64_t exact = (k * 11520000 * 2 + 2080) / (2 * 2080);
        ASSERT_EQ(clock.rise(k), exact) << k;
    }
}

TEST(ClockScheduleTest, SwingDelaysEverySecondStep) {
    const ClockSchedule clock(TempoMap(120), 0.25, 0.5, 0.5, 48000);
    EXPECT_EQ(clock.rise(0), 0);
    EXPECT_EQ(clock.rise(1), 9000);
    EXPECT_EQ(clock.rise(2), 12000);
    EXPECT_EQ(clock.rise(3), 21000);
    EXPECT_EQ(clock.fall(1), 12000 - 1); // a swung step ends before the next begins
}

TEST(ClockScheduleTest, GateSetsTheFallAndAlwaysLeavesARest) {
    EXPECT_EQ(ClockSchedule(TempoMap(120), 0.25, 0.25, 0, 48000).fall(2), 12000 + 1500);
    EXPECT_EQ(ClockSchedule(TempoMap(120), 0.25, 1.0, 0, 48000).fall(2), 18000 - 1);
    EXPECT_EQ(ClockSchedule(TempoMap(120), 0.5, 0.5, 0, 48000).rise(3), 36000);
}

TEST(ClockScheduleTest, StepsFollowTheTempoMapAcrossAChange) {
    // Four beats at 120 BPM (2 s), then 60 BPM: eighths every 0.25 s, then every 0.5 s.
    const ClockSchedule clock(TempoMap({{0, 120}, {4, 60}}), 0.5, 0.5, 0, 48000);
    for (std::int64_t k = 0; k <= 8; ++k) {
        EXPECT_EQ(clock.rise(k), 12000 * k) << k;
    }
    for (std::int64_t k = 8; k <= 1000; ++k) {
        ASSERT_EQ(clock.rise(k), 96000 + 24000 * (k - 8)) << k;
    }
    EXPECT_EQ(clock.fall(7), 7 * 12000 + 6000);
    EXPECT_EQ(clock.fall(8), 96000 + 12000);
}

TEST(ClockScheduleTest, TripletsAndDottedStepsLandOnTheirBeats) {
    const ClockSchedule triplets(TempoMap(120), 1.0 / 3, 0.5, 0, 48000); // 1/8T
    const ClockSchedule dotted(TempoMap(120), 0.75, 0.5, 0, 48000);      // 1/8.
    for (std::int64_t beat = 0; beat < 600; ++beat) {
        ASSERT_EQ(triplets.rise(3 * beat), 24000 * beat) << beat;
        ASSERT_EQ(dotted.rise(4 * beat), 3 * 24000 * beat) << beat;
    }
    EXPECT_EQ(triplets.rise(1), 8000);
}

} // namespace

namespace {

// Ticks come from the steps' beats: exact where a step is whole ticks, at
// 207 BPM, whose beat is no whole number of samples or microseconds.
TEST(ClockScheduleTest, EdgeTicksComeFromTheBeats) {
    const ClockSchedule clock(TempoMap(207), 0.25, 0.5, 0.0, 48000);
    for (std::int64_t k = 0; k < 100000; k += 997) {
        ASSERT_EQ(clock.riseTick(k, 20160), 5040 * k) << k;
        ASSERT_EQ(clock.fallTick(k, 20160), 5040 * k + 2520) << k;
    }
    // No whole number of ticks a step: the nearest tick of each beat.
    EXPECT_EQ(clock.riseTick(3, 32767), std::llround(0.75 * 32767));
}

TEST(ClockScheduleTest, SwingAndGateRoundToTheNearestTick) {
    const ClockSchedule clock(TempoMap(120), 0.25, 0.3, 0.33, 48000);
    EXPECT_EQ(clock.riseTick(0, 960), 0);
    EXPECT_EQ(clock.riseTick(1, 960), 240 + 79); // 0.33 of 240 ticks
    EXPECT_EQ(clock.fallTick(1, 960), 240 + 79 + 72);
}

// A fall moved to leave a rest before the next rise is where its sample is.
TEST(ClockScheduleTest, MovedFallTakesTheTickOfItsSample) {
    const ClockSchedule clock(TempoMap(120), 0.25, 1.0, 0.0, 48000);
    EXPECT_EQ(clock.fall(0), 5999);
    EXPECT_EQ(clock.fallTick(0, 960), std::llround(5999.0 / 48000 * 2 * 960));
}

} // namespace
