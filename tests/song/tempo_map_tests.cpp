/*
 * Checks conversion between beats and seconds across tempo changes, in both directions and at
 * hand-computed points.
 */
#include "song/tempo_map.h"

#include <gtest/gtest.h>

namespace {

TEST(TempoMapTest, SecondsAndBeatsAreInverse) {
    const TempoMap map({{0, 90}, {7.5, 140}, {20, 45.5}});
    for (double beat = 0; beat < 40; beat += 0.37) {
        EXPECT_NEAR(map.beatAt(map.secondsAt(beat)), beat, 1e-9) << beat;
    }
    // 7.5 beats at 90 BPM.
    EXPECT_DOUBLE_EQ(map.secondsAt(7.5), 5.0);
    EXPECT_DOUBLE_EQ(map.bpmAt(10), 140);
}

TEST(TempoMapTest, MissingStartIs120AndALaterChangeAtTheSameBeatWins) {
    const TempoMap map({{4, 60}, {4, 30}});
    // Four beats at the assumed 120 BPM take 2 seconds; the next, at 30, takes 2 more.
    EXPECT_DOUBLE_EQ(map.secondsAt(4), 2.0);
    EXPECT_DOUBLE_EQ(map.secondsAt(5), 4.0);
    ASSERT_EQ(map.changes().size(), 2u);
    EXPECT_DOUBLE_EQ(map.changes()[0].bpm, 120);
}

} // namespace
