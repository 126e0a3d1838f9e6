#include "song/performance.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/counting_allocator.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// What came out, as "frame:P 90 3C 40" (to the plugin) or "frame:B ..." (by it).
class RecordingSink final : public PerformanceSink {
public:
    void toPlugin(std::int64_t frame, std::span<const std::uint8_t> m) noexcept override { add(frame, 'P', m); }
    void passBy(std::int64_t frame, std::span<const std::uint8_t> m) noexcept override { add(frame, 'B', m); }
    std::vector<std::string> lines;

private:
    void add(std::int64_t frame, char where, std::span<const std::uint8_t> m) {
        std::string line = std::to_string(frame) + ":" + where;
        char hex[4];
        for (const std::uint8_t b : m) {
            std::snprintf(hex, sizeof hex, " %02X", b);
            line += hex;
        }
        lines.push_back(line);
    }
};

Performance::Settings settings(bool latch, bool startOnSteps) {
    Performance::Settings s;
    s.heard.fill(true);
    s.heard[9] = false; // drums pass by
    s.latch = latch;
    s.startOnSteps = startOnSteps;
    return s;
}

Bytes on(int note, int channel = 0) {
    return {static_cast<std::uint8_t>(0x90 | channel), static_cast<std::uint8_t>(note), 100};
}
Bytes off(int note, int channel = 0) {
    return {static_cast<std::uint8_t>(0x80 | channel), static_cast<std::uint8_t>(note), 0};
}

using Lines = std::vector<std::string>;

// What a player does, in frame order: a key, the Clock's rise (of a step
// 100 frames long), the latch turned on, Mode Off, the music's end.
struct Act {
    enum Kind { Key, Rise, LatchOn, AtOnce, Finish } kind;
    std::int64_t frame;
    Bytes bytes = {};
};
Act key(std::int64_t frame, Bytes bytes) { return {Act::Key, frame, std::move(bytes)}; }
Act rise(std::int64_t frame) { return {Act::Rise, frame}; }

struct Scene {
    const char* name;
    bool latch, startOnSteps;
    std::vector<Act> acts;
    Lines out;
};

class PerformanceSceneTest : public ::testing::TestWithParam<Scene> {};

TEST_P(PerformanceSceneTest, GivesThePluginWhatTheSceneSays) {
    RecordingSink sink;
    Performance performance(settings(GetParam().latch, GetParam().startOnSteps), sink);
    for (const Act& act : GetParam().acts) {
        switch (act.kind) {
        case Act::Key: performance.message(act.frame, act.bytes); break;
        case Act::Rise: performance.stepBegins(act.frame, 100); break;
        case Act::LatchOn: performance.setLatch(true, act.frame); break;
        case Act::AtOnce: performance.setPlaysAtOnce(true, act.frame); break;
        case Act::Finish: performance.finish(act.frame); break;
        }
    }
    EXPECT_EQ(sink.lines, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, PerformanceSceneTest,
    ::testing::Values(
        // Channels not fed pass by; the rest, and what has no channel, goes to the plugin.
        Scene{"ChannelsNotFedPassByAndTheRestGoesToThePlugin",
              false,
              false,
              {key(1, on(36, 9)), key(2, on(60)), key(3, {0xF8}), key(4, {0xB9, 7, 100})},
              {"1:B 99 24 64", "2:P 90 3C 64", "3:P F8", "4:B B9 07 64"}},
        // The plugin follows keys by pitch whatever their channel: a pitch held on
        // two channels ends with its last key, and while one holds it a chord is down.
        Scene{"APitchHeldOnTwoChannelsEndsWithItsLastKey",
              false,
              true,
              {rise(0), key(0, on(60, 0)), key(1, on(60, 1)), key(2, off(60, 0)), // channel 2 still holds it
               key(50, on(64, 0)), // between steps, but a chord is down: at once
               key(60, off(60, 1))},
              {"0:P 90 3C 64", "1:P 91 3C 64", "50:P 90 40 64", "60:P 81 3C 00"}},
        Scene{"LatchHoldsNoteOffsUntilTheNextChordAndSendsThemJustBeforeIt",
              true,
              false,
              {key(0, on(60)),
               key(1, on(64)),
               key(10, off(60)),
               key(11, off(64)),
               key(20, on(62)), // the next chord
               key(21, on(64)), // a key of the old chord struck again: its own note-off goes
               key(30, off(62)),
               key(31, off(64)),
               {Act::Finish, 40}},
              {"0:P 90 3C 64", "1:P 90 40 64", "20:P 80 3C 40", "20:P 80 40 40", "20:P 90 3E 64", "21:P 90 40 64",
               "40:P 80 3E 40", "40:P 80 40 40"}},
        Scene{"LatchTurnedOnLaterKnowsTheKeysAlreadyDown",
              false,
              false,
              {key(0, on(60)), {Act::LatchOn, 1}, key(5, off(60)), key(9, on(62))},
              {"0:P 90 3C 64", "9:P 80 3C 40", "9:P 90 3E 64"}},
        // With both, a latched chord sounds until the new one starts on its step.
        Scene{"LatchedChordEndsOnTheStepTheNextChordWaitsFor",
              true,
              true,
              {rise(0), key(0, on(60)), key(30, off(60)), key(150, on(64)), rise(200)},
              {"0:P 90 3C 64", "200:P 80 3C 40", "200:P 90 40 64"}},
        Scene{"PlayingAtOnceLetsWaitingKeysAndTheLatchedChordGo",
              true,
              true,
              {rise(0),
               key(0, on(60)),
               key(20, off(60)),
               key(50, on(64)), // waits for a step
               {Act::AtOnce, 60},
               key(70, off(64)),
               key(80, on(67))}, // no key down, but nothing waits now
              {"0:P 90 3C 64", "60:P 80 3C 40", "60:P 90 40 64", "80:P 80 40 40", "80:P 90 43 64"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PerformanceTest, AChordBegunBetweenStepsWaitsForTheNextWithTheKeysStruckAndReleasedBeforeIt) {
    RecordingSink sink;
    Performance performance(settings(false, true), sink);
    performance.stepBegins(0, 100);
    performance.message(10, on(60));
    performance.message(12, on(64));
    performance.message(14, off(64));           // a grace note, struck and let go before the step
    performance.message(15, Bytes{0xB0, 1, 5}); // not a key: as it comes
    EXPECT_TRUE(performance.holdsKeys());
    performance.stepBegins(100, 100);
    performance.message(120, on(67)); // a key added to a chord down: as it comes
    performance.stepEnds(150);        // the grace note sounds to the step's end
    EXPECT_EQ(sink.lines,
              (Lines{"15:P B0 01 05", "100:P 90 3C 64", "100:P 90 40 64", "120:P 90 43 64", "150:P 80 40 00"}));
    EXPECT_FALSE(performance.holdsReleases());
}

// Nothing played is lost: a key struck and let go between two steps plays
// on the next one, for the step's gate. Struck again while that step sounds,
// it is a new note, on the step after, catch window or not: a sounding step
// is not cut to a blip.
TEST(PerformanceTest, AKeyStruckAndReleasedBetweenStepsSoundsOnTheNextForItsGate) {
    for (const double share : {0.0, 0.25}) {
        RecordingSink sink;
        Performance::Settings s = settings(false, true);
        s.catchShare = share;
        Performance performance(s, sink);
        performance.stepBegins(0, 100);
        performance.message(40, on(60));
        performance.message(60, off(60));
        performance.stepBegins(100, 100);
        performance.stepEnds(150);
        performance.message(170, on(62));
        performance.message(180, off(62));
        performance.stepBegins(200, 100);
        performance.message(210, on(62)); // struck again while its step sounds
        performance.stepEnds(250);
        performance.message(260, off(62));
        performance.stepBegins(300, 100);
        performance.stepEnds(350);
        EXPECT_EQ(sink.lines, (Lines{"100:P 90 3C 64", "150:P 80 3C 00", "200:P 90 3E 64", "250:P 80 3E 00",
                                     "300:P 90 3E 64", "350:P 80 3E 00"}))
            << share;
    }
}

// A chord begun within the catch window after the rise of a silent step
// goes at once, as a hardware arpeggiator sounds a late key; after the
// window it waits. A step that sounds (a key down at its rise) catches none.
TEST(PerformanceTest, AChordBegunWithinTheCatchWindowGoesAtOnce) {
    for (const double share : {0.25, 0.0}) {
        RecordingSink sink;
        Performance::Settings s = settings(false, true);
        s.catchShare = share;
        Performance performance(s, sink);
        performance.stepBegins(1000, 400); // a window of 100 frames at a quarter
        performance.message(1099, on(60));
        performance.message(1200, on(64)); // joins the chord down
        performance.message(1300, off(60));
        performance.message(1300, off(64));
        performance.message(1301, on(67)); // past the window: waits
        performance.stepBegins(1400, 400);
        const Lines caught = {"1099:P 90 3C 64", "1200:P 90 40 64", "1300:P 80 3C 00", "1300:P 80 40 00",
                              "1400:P 90 43 64"};
        const Lines waited = {"1400:P 90 3C 64", "1400:P 90 40 64", "1400:P 90 43 64"};
        EXPECT_EQ(sink.lines, share > 0 ? caught : waited) << share;
    }
    RecordingSink sink;
    Performance::Settings s = settings(false, true);
    s.catchShare = 0.25;
    Performance performance(s, sink);
    performance.message(0, on(60)); // waits for the first step
    performance.stepBegins(1000, 400);
    performance.message(1010, off(60));
    performance.message(1020, on(64)); // legato, a little late: the step sounds, so it waits
    performance.stepBegins(1400, 400);
    EXPECT_EQ(sink.lines, (Lines{"1000:P 90 3C 64", "1010:P 80 3C 00", "1400:P 90 40 64"}));
}

TEST(PerformanceTest, AChordOnAStepGoesAtOnce) {
    RecordingSink sink;
    Performance performance(settings(false, true), sink);
    performance.stepBegins(100, 100);
    performance.message(100, on(60));
    EXPECT_FALSE(performance.holdsKeys());
    EXPECT_EQ(sink.lines, (Lines{"100:P 90 3C 64"}));
}

TEST(PerformanceTest, LatchTurnedOffEndsTheLatchedChordAtOnce) {
    RecordingSink sink;
    Performance performance(settings(true, false), sink);
    performance.message(0, on(60));
    performance.message(5, off(60));
    performance.setLatch(false, 7);
    EXPECT_FALSE(performance.latch());
    performance.message(9, on(62));
    performance.message(10, off(62));
    EXPECT_EQ(sink.lines, (Lines{"0:P 90 3C 64", "7:P 80 3C 40", "9:P 90 3E 64", "10:P 80 3E 00"}));
}

TEST(PerformanceTest, AllocatesNothing) {
    struct CountingSink final : PerformanceSink {
        void toPlugin(std::int64_t, std::span<const std::uint8_t>) noexcept override { ++toThePlugin; }
        void passBy(std::int64_t, std::span<const std::uint8_t>) noexcept override { ++byIt; }
        int toThePlugin = 0, byIt = 0;
    } sink;
    Performance performance(settings(true, true), sink);
    std::vector<Bytes> keys;
    for (int note = 0; note < 128; ++note) {
        keys.push_back(on(note, note % 16));
        keys.push_back(off(note, note % 16));
    }
    AllocationCounter counter;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        performance.message(static_cast<std::int64_t>(i), keys[i]);
        if (i % 16 == 0) {
            performance.stepBegins(static_cast<std::int64_t>(i), 16);
        } else if (i % 16 == 8) {
            performance.stepEnds(static_cast<std::int64_t>(i));
        }
    }
    performance.setLatch(false, 1000);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(sink.byIt, 16); // channel 10's keys
    EXPECT_GT(sink.toThePlugin, 200);
}

} // namespace
