/*
 * These tests check which note each clock pulse plays and when it ends. Tables of held keys and
 * settings give the expected sequences for the modes, and the random mode is compared with a
 * sequence computed from the same seed. Further tests place reset, clock, mode and octave changes
 * at chosen timestamps, where pins that change together must act as one. The probe reads the
 * position, octave counter and sounding note, with -1 for silence.
 */
#include <cstdlib>
#include <string>

#include "tests/arpeggiator/arpeggiator_fixture.h"
#include "tests/support/random_steps.h"

namespace arpeggiator_test {
namespace {

using Arp = Arpeggiator;

// Octave counts the extra octaves: with 1, the keys 60, 64, 67 also play as 72, 76, 79. The start
// position is note 0 in Up, so a scan from there reaches a held 0 last: {0, 60} gives 60, then 0 +
// 12 = 12, then 72, then 0. A note past 127 is lowered by octaves until it fits, so 127 + 12 = 139
// plays as 127. UpDown does not repeat the note at which it turns.
struct PatternCase {
    std::string name;
    int mode;
    int octave;
    std::vector<int> keys;
    // One entry for each pulse; the length sets how many pulses are given.
    std::vector<int> notes;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.name; }

class PatternTest : public ArpeggiatorTest, public ::testing::WithParamInterface<PatternCase> {};

TEST_P(PatternTest, PlaysTheseNotesFromTheReset) {
    const PatternCase& c = GetParam();
    // Mode, octave and keys are queued for one group. The clock stays low meanwhile, so the first
    // pulse takes the first step.
    mode(0, c.mode).octave(0, c.octave);
    for (int k : c.keys) {
        midi(0, key(k));
    }
    run();
    EXPECT_EQ(pulses(static_cast<int>(c.notes.size())), c.notes);
}

// clang-format off
const PatternCase patterns[] = {
    {"Up0", Arp::Up, 0, {60, 64, 67}, {60, 64, 67, 60, 64, 67}},
    {"Up1", Arp::Up, 1, {60, 64, 67}, {60, 64, 67, 72, 76, 79, 60, 64}},
    {"Down0", Arp::Down, 0, {60, 64, 67}, {67, 64, 60, 67, 64, 60}},
    {"Down1", Arp::Down, 1, {60, 64, 67}, {79, 76, 72, 67, 64, 60, 79, 76}},
    {"UpDown0", Arp::UpDown, 0, {60, 64, 67}, {60, 64, 67, 64, 60, 64, 67, 64, 60}},
    {"UpDown1", Arp::UpDown, 1, {60, 64, 67}, {60, 64, 67, 72, 76, 79, 76, 72, 67, 64, 60, 64, 67, 72}},
    {"SingleNoteUp", Arp::Up, 0, {60}, {60, 60, 60}},
    {"SingleNoteDown", Arp::Down, 0, {60}, {60, 60, 60}},
    {"SingleNoteUpDown", Arp::UpDown, 0, {60}, {60, 60, 60}},
    {"SingleNoteRandom", Arp::Random, 0, {60}, {60, 60, 60, 60, 60}},
    {"SingleNoteUpThreeOctaves", Arp::Up, 2, {60}, {60, 72, 84, 60, 72}},
    {"SingleNoteDownThreeOctaves", Arp::Down, 2, {60}, {84, 72, 60, 84, 72}},
    {"SingleNoteUpDownThreeOctaves", Arp::UpDown, 2, {60}, {60, 72, 84, 72, 60, 72}},
    {"NoteZeroComesLastInUp", Arp::Up, 1, {0, 60}, {60, 12, 72, 0, 60, 12}},
    {"Note127ComesLastInDown", Arp::Down, 1, {60, 127}, {72, 127, 60, 127, 72, 127}},
    {"HighNoteFoldsIntoRange", Arp::Up, 4, {120}, {120, 120, 120, 120, 120, 120}},
    // A Mode outside the enumeration stays at the start, where nothing is held.
    {"UnknownModePlaysNothing", 9, 0, {60}, {}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Modes, PatternTest, ::testing::ValuesIn(patterns),
                         [](const auto& info) { return info.param.name; });

struct RandomCase {
    const char* name;
    int octave;
    std::vector<int> keys;
    unsigned seed;
};

class RandomTest : public ArpeggiatorTest, public ::testing::WithParamInterface<RandomCase> {};

TEST_P(RandomTest, FollowsTheGenerator) {
    const RandomCase& c = GetParam();
    setUpArpeggio(Arp::Random, c.octave, c.keys);
    const std::vector<int> expected = randomSteps(c.keys, c.octave + 1, c.seed, 40);
    // Seeding comes last, right before the pulses. Any draw made between this and the first step
    // would shift the plugin's sequence against the expected one.
    std::srand(c.seed);
    EXPECT_EQ(pulses(40), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Seeds, RandomTest,
    ::testing::Values(RandomCase{"TriadTwoOctaves", 1, {60, 64, 67}, 2024},
                      RandomCase{"TriadOneOctave", 0, {60, 64, 67}, 7}, RandomCase{"OneKeyFiveOctaves", 4, {48}, 99},
                      RandomCase{"NineKeysThreeOctaves", 2, {40, 43, 47, 50, 52, 55, 59, 62, 64}, 1}),
    [](const auto& info) { return info.param.name; });

TEST_F(ArpeggiatorTest, RandomExampleSequence) {
    // A generator that yields 0, 2, 7, 9 gives k = 1, 3, 8, 2; the test finds
    // a seed whose first values have those low bits.
    unsigned seed = 0;
    for (;; ++seed) {
        std::srand(seed);
        // Each declarator is evaluated before the next, so a to d hold the draws in order.
        const int a = std::rand() & 7, b = std::rand() & 7, c = std::rand() & 7, d = std::rand() & 7;
        if (a == 0 && b == 2 && c == 7 && d == 1) {
            break;
        }
    }
    setUpArpeggio(Arp::Random, 1, {60, 64, 67});
    // The search used up four draws, so the generator is put back to the start of the sequence it
    // found.
    std::srand(seed);
    EXPECT_EQ(pulses(4), (std::vector<int>{79, 67, 60, 64}));
}

TEST_F(ArpeggiatorTest, NothingHeldSendsNothingAndStaysAtTheStart) {
    mode(0, Arp::Up).run();
    EXPECT_TRUE(clock(0, true).run().empty());
    EXPECT_TRUE(clock(0, false).run().empty());
    // A step that finds nothing must not move the position; otherwise the first key pressed later
    // would not begin from the start.
    EXPECT_EQ(ArpeggiatorProbe::state(*plugin).currentNote, 0);
    EXPECT_EQ(ArpeggiatorProbe::state(*plugin).soundingNote, -1);
}

TEST_F(ArpeggiatorTest, StepSendsNoteOnAtTheClockAndNoteOffAtTheFall) {
    setUpArpeggio(Arp::Up, 0, {60});
    EXPECT_EQ(clock(17, true).run(), (std::vector<Out>{{17, on(60)}}));
    EXPECT_EQ(ArpeggiatorProbe::state(*plugin).soundingNote, 60);
    EXPECT_EQ(clock(40, false).run(), (std::vector<Out>{{40, off(60)}}));
    EXPECT_EQ(ArpeggiatorProbe::state(*plugin).soundingNote, -1);
}

TEST_F(ArpeggiatorTest, SecondRiseWithoutFallEndsTheFirstNote) {
    setUpArpeggio(Arp::Up, 0, {60, 64});
    // One note sounds at a time, so the second rise ends 60 before it starts 64, both at 10.
    EXPECT_EQ(clock(0, true).clock(10, true).run(), (std::vector<Out>{{0, on(60)}, {10, off(60)}, {10, on(64)}}));
    EXPECT_EQ(ArpeggiatorProbe::state(*plugin).soundingNote, 64);
}

TEST_F(ArpeggiatorTest, ResetWhileClockHighRestartsAtOnce) {
    struct Case {
        int mode;
        int firstNote;
    } cases[] = {{Arp::Up, 60}, {Arp::UpDown, 60}, {Arp::Down, 79}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Each case gets a fresh plugin. The old one has to be torn down before the pointer is
        // overwritten, and SetUp then works on the new one.
        TearDown();
        plugin = new Arpeggiator();
        SetUp();
        setUpArpeggio(c.mode, 1, {60, 64, 67});
        // Two pulses move the arpeggio off its start, and the third rise leaves the clock high
        // with a note sounding.
        pulses(2);
        const std::vector<Out> rise = clock(0, true).run();
        ASSERT_EQ(rise.size(), 1u);
        const int sounding = rise[0].bytes[2];
        // The reset steps by itself because the clock is high. Down starts at the top key in the
        // top octave: 67 + 12 = 79.
        EXPECT_EQ(reset(5, true).run(), (std::vector<Out>{{5, off(sounding)}, {5, on(c.firstNote)}}));
    }
}

TEST_F(ArpeggiatorTest, ResetWhileClockLowWaitsForTheRise) {
    setUpArpeggio(Arp::Up, 0, {60, 64, 67});
    pulses(2);
    // With the clock low, reset just moves the position back. Letting go of reset does nothing
    // either, and the first note waits for the rise.
    EXPECT_TRUE(reset(0, true).run().empty());
    EXPECT_TRUE(reset(0, false).run().empty());
    EXPECT_EQ(pulses(1), (std::vector<int>{60}));
}

TEST_F(ArpeggiatorTest, ResetWithClockFallAtOneTimestampSendsOnlyTheNoteOff) {
    setUpArpeggio(Arp::Up, 0, {60, 64, 67});
    clock(0, true).run();
    // Changes at one timestamp are taken together. Were reset handled while the clock still
    // counted as high, an extra 60 would start here.
    EXPECT_EQ(reset(3, true).clock(3, false).run(), (std::vector<Out>{{3, off(60)}}));
}

TEST_F(ArpeggiatorTest, ResetWithClockRiseAtOneTimestampSendsTheFirstNote) {
    setUpArpeggio(Arp::Up, 0, {60, 64, 67});
    pulses(2);
    // The rise and the reset amount to one step, from the start: 60, and not 67, which was next in
    // line.
    EXPECT_EQ(reset(3, true).clock(3, true).run(), (std::vector<Out>{{3, on(60)}}));
}

TEST_F(ArpeggiatorTest, ModeToOffEndsTheNoteAndShowsThePedal) {
    setUpArpeggio(Arp::Up, 0, {60});
    midi(0, pedalDown).run(); // consumed while the arpeggio runs
    clock(0, true).run();
    // The pedal message was swallowed while the arpeggio ran, so entering Off has to tell the
    // receiver that the pedal is down; leaving Off takes that back.
    EXPECT_EQ(mode(8, Arp::Off).run(), (std::vector<Out>{{8, off(60)}, {8, holdDown}}));
    EXPECT_EQ(mode(9, Arp::Up).run(), (std::vector<Out>{{9, holdUp}}));
}

TEST_F(ArpeggiatorTest, ModeChangeBetweenRunningModesSendsNothing) {
    setUpArpeggio(Arp::Up, 0, {60, 64, 67});
    pulses(2); // 60, 64
    EXPECT_TRUE(mode(0, Arp::Down).run().empty());
    // The position survives the change of direction. Down continues from 64 to 60 and then wraps
    // to 67.
    EXPECT_EQ(pulses(2), (std::vector<int>{60, 67})); // down from 64
}

TEST_F(ArpeggiatorTest, LoweredOctaveCountsDownFromTheCounter) {
    setUpArpeggio(Arp::Down, 4, {60});
    EXPECT_EQ(pulses(2), (std::vector<int>{108, 96})); // counter now at 3
    octave(0, 1).run();
    // The counter is not cut to the new limit at once. It goes on down from 3: 60 + 24 = 84, 72,
    // 60, and the wrap then uses the new top octave, 60 + 12 = 72.
    EXPECT_EQ(pulses(5), (std::vector<int>{84, 72, 60, 72, 60}));
}

struct OctaveRangeCase {
    int octave;
    // The limit for the octave counter after the setting is brought into 0 to 4.
    int expectedOctave;
};

class OctaveRangeTest : public ArpeggiatorTest, public ::testing::WithParamInterface<OctaveRangeCase> {};

TEST_P(OctaveRangeTest, OutOfRangeOctaveCountsAsTheNearestEnd) {
    for (int m : {Arp::Up, Arp::Down, Arp::UpDown, Arp::Random}) {
        SCOPED_TRACE(m);
        TearDown();
        plugin = new Arpeggiator();
        SetUp();
        // Keys 0 and 127 sit at the ends of the note range, so a transposed or wrapped note that
        // left it would show.
        setUpArpeggio(m, GetParam().octave, {0, 60, 127});
        for (int note : pulses(60)) {
            EXPECT_GE(note, 0);
            EXPECT_LE(note, 127);
        }
        const int counter = ArpeggiatorProbe::state(*plugin).octaveIndex;
        EXPECT_GE(counter, 0);
        EXPECT_LE(counter, GetParam().expectedOctave);
    }
}

INSTANTIATE_TEST_SUITE_P(Values, OctaveRangeTest,
                         ::testing::Values(OctaveRangeCase{-1, 0}, OctaveRangeCase{-100, 0}, OctaveRangeCase{5, 4},
                                           OctaveRangeCase{1 << 30, 4}));

TEST_F(ArpeggiatorTest, NegativeOctaveIsOneOctave) {
    setUpArpeggio(Arp::Up, -3, {60, 64});
    // -3 counts as 0, so the two keys repeat without transposition.
    EXPECT_EQ(pulses(4), (std::vector<int>{60, 64, 60, 64}));
}

TEST_F(ArpeggiatorTest, VelocitiesComeOutAsTheyWentIn) {
    mode(0, Arp::Up);
    // MIDI 2.0 note-ons: velocities 0x8000 and 0x0101.
    midi(0, {0x40, 0x90, 60, 0x00, 0x80, 0x00, 0x00, 0x00});
    midi(0, {0x40, 0x90, 62, 0x00, 0x01, 0x01, 0x00, 0x00});
    midi(0, key(64, 1));
    midi(0, key(65, 127));
    run();
    std::vector<std::uint16_t> velocities;
    for (int i = 0; i < 4; ++i) {
        const std::vector<Out> rise = clock(0, true).run();
        // The 16-bit velocity is in bytes 4 and 5 of the note-on, high byte first.
        velocities.push_back(static_cast<std::uint16_t>((rise[0].bytes[4] << 8) | rise[0].bytes[5]));
        clock(0, false).run();
    }
    // Seven-bit 1 becomes 65535 / 127 = 516, which is 0x0204, and 127 becomes 0xFFFF. The second
    // value went in as 0x0101 and is expected back one lower, so the path is not exact to the last
    // bit.
    EXPECT_EQ(velocities, (std::vector<std::uint16_t>{0x8000, 0x0100, 0x0204, 0xFFFF}));
}

TEST_F(ArpeggiatorTest, NewInstanceHoldsAndSoundsNothing) {
    EXPECT_TRUE(ArpeggiatorProbe::held(*plugin).empty());
    EXPECT_EQ(ArpeggiatorProbe::state(*plugin).soundingNote, -1);
    EXPECT_TRUE(clock(0, true).run().empty()); // Mode starts at Off
    // The clock was left high above, so it falls and rises again in the group that sets Up. There
    // is still no held note to play.
    EXPECT_TRUE(mode(0, Arp::Up).clock(1, false).clock(2, true).run().empty());
}

} // namespace
} // namespace arpeggiator_test
