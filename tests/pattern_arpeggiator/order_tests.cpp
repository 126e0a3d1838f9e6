// Note orders and octave orders: which notes the steps play, by pitch.
#include <algorithm>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "pattern_arpeggiator/pattern_pins.h"
#include "tests/pattern_arpeggiator/pattern_rig.h"

namespace {

// Strikes a chord into a fresh PatternRig before the Clock starts, runs a fixed number of steps
// and compares the pitches that sound with a list written out by hand. Most checks go through
// played(), which sets the pins, spreads the key strikes and returns the pitches; tables of cases
// feed it for note orders, octave orders and the two combined. Tests that need note times, a key
// let go, or a pin left unset build their own rig. Random choices are checked by their properties
// and by playing them twice, since no exact list is fixed for them.
constexpr std::int64_t period = 480;
constexpr int C = 60, E = 64, G = 67, B = 71;

// The pitches of `steps` steps over a chord struck in the order given, one
// key every 10 frames before the Clock starts.
std::vector<int> played(const std::vector<int>& chord, int order, int steps, int octaves = 0, int octaveOrder = 0) {
    // A new rig for each call, so no order, lane or random state carries over; two calls with the
    // same arguments can be compared as two separate runs.
    PatternRig rig;
    rig.set(PatternPin::Order, order).set(PatternPin::Octaves, octaves).set(PatternPin::OctaveOrder, octaveOrder);
    for (std::size_t i = 0; i < chord.size(); ++i) {
        // The strike order is the order of the list, which AsPlayed depends on. Four keys land at
        // 100, 110, 120 and 130, all before the first rise at 480, so step 1 already sees the
        // whole chord.
        rig.key(chord[i], 100 + 10 * static_cast<std::int64_t>(i));
    }
    rig.clock(period, steps, period, period / 2);
    // The last rise is at period * steps; two more periods let the last note sound and end without
    // another step being struck.
    rig.play(period * (steps + 2));
    return rig.pitches();
}

// The name becomes part of the test's name, so it must be unique in its table and hold only
// letters and digits. The length of expected also sets how many steps are played, so a row longer
// than its cycle checks the wrap too.
struct OrderCase {
    const char* name;
    NoteOrder order;
    std::vector<int> chord; // in the order struck
    std::vector<int> expected;
};

class NoteOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(NoteOrderTest, StepsPlayTheOrder) {
    const OrderCase& c = GetParam();
    EXPECT_EQ(played(c.chord, static_cast<int>(c.order), static_cast<int>(c.expected.size())), c.expected);
}

// Up is struck G, C, E to show that it sorts by pitch. UpDown plays its ends once, so three notes
// make a cycle of four (C E G E) and step 5 is C again; the inclusive form repeats both ends and
// makes six. Converge takes lowest, highest, then inwards, and Diverge is that list backwards.
// Pinky puts the top note after each of the others, Thumb the bottom note before each of them.
INSTANTIATE_TEST_SUITE_P(
    Orders, NoteOrderTest,
    ::testing::Values(OrderCase{"Up", NoteOrder::Up, {G, C, E}, {C, E, G, C, E, G}},
                      OrderCase{"Down", NoteOrder::Down, {C, E, G}, {G, E, C, G, E, C}},
                      OrderCase{"UpDown", NoteOrder::UpDown, {C, E, G}, {C, E, G, E, C, E, G}},
                      OrderCase{"UpDownOfTwo", NoteOrder::UpDown, {C, E}, {C, E, C, E}},
                      OrderCase{"UpDownOfOne", NoteOrder::UpDown, {C}, {C, C, C}},
                      OrderCase{"UpDownInclusive", NoteOrder::UpDownInclusive, {C, E, G}, {C, E, G, G, E, C, C}},
                      OrderCase{"DownUp", NoteOrder::DownUp, {C, E, G}, {G, E, C, E, G, E}},
                      OrderCase{"DownUpInclusive", NoteOrder::DownUpInclusive, {C, E, G}, {G, E, C, C, E, G, G}},
                      OrderCase{"AsPlayed", NoteOrder::AsPlayed, {E, C, G}, {E, C, G, E, C, G}},
                      OrderCase{"Converge", NoteOrder::Converge, {C, E, G, B}, {C, B, E, G, C, B}},
                      OrderCase{"ConvergeOfThree", NoteOrder::Converge, {C, E, G}, {C, G, E, C}},
                      OrderCase{"Diverge", NoteOrder::Diverge, {C, E, G, B}, {G, E, B, C, G}},
                      OrderCase{"ConvergeDiverge", NoteOrder::ConvergeDiverge, {C, E, G, B}, {C, B, E, G, E, B, C, B}},
                      OrderCase{"Pinky", NoteOrder::Pinky, {C, E, G}, {C, G, E, G, C, G}},
                      OrderCase{"Thumb", NoteOrder::Thumb, {C, E, G}, {C, E, C, G, C, E}}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return info.param.name; });

TEST(NoteOrderTest, AsPlayedMovesAKeyStruckAgainToTheEnd) {
    PatternRig rig;
    rig.set(PatternPin::Order, static_cast<int>(NoteOrder::AsPlayed));
    // E is first struck second, but its strike at 300 comes after G's at 120, so the cycle is C,
    // G, E. If a key kept its old place, it would be C, E, G.
    rig.key(C, 100).key(E, 110, 200).key(G, 120).key(E, 300); // E let go and struck again
    rig.clock(period, 6, period, period / 2).play(period * 8);
    EXPECT_EQ(rig.pitches(), (std::vector<int>{C, G, E, C, G, E}));
}

TEST(NoteOrderTest, ChordStrikesEveryHeldNoteAtEachStep) {
    PatternRig rig;
    // The pin's value 1 is two octaves, so the steps alternate between the chord as held and the
    // chord an octave up.
    rig.set(PatternPin::Order, static_cast<int>(NoteOrder::Chord)).set(PatternPin::Octaves, 1);
    rig.key(C, 100).key(E, 110).key(G, 120);
    rig.clock(period, 3, period, period / 2).play(period * 5);
    const std::vector<PatternRig::Note> notes = rig.notes();
    ASSERT_EQ(notes.size(), 9u);
    const std::vector<int> octaveUp{C + 12, E + 12, G + 12};
    for (std::size_t step = 0; step < 3; ++step) {
        std::vector<int> struck;
        for (std::size_t i = 0; i < 3; ++i) {
            // Notes come in threes, one three for each step: notes 3 to 5 must all start at frame
            // 960, the second rise.
            EXPECT_EQ(notes[3 * step + i].on, period * static_cast<std::int64_t>(step + 1));
            struck.push_back(notes[3 * step + i].pitch);
        }
        EXPECT_EQ(struck, step == 1 ? octaveUp : (std::vector<int>{C, E, G})) << "step " << step;
    }
}

// Random orders: every choice a held note, the same on every run.
TEST(NoteOrderTest, RandomDrawsHeldNotesTheSameOnEveryRun) {
    const int order = static_cast<int>(NoteOrder::Random);
    const std::vector<int> first = played({C, E, G, B}, order, 32);
    EXPECT_EQ(first, played({C, E, G, B}, order, 32));
    ASSERT_EQ(first.size(), 32u);
    // Equal sets prove two things: nothing but a held note was drawn, and 32 draws reached all
    // four.
    EXPECT_EQ(std::set<int>(first.begin(), first.end()), (std::set<int>{C, E, G, B}));
}

TEST(NoteOrderTest, RandomOnceRepeatsOneShuffle) {
    const std::vector<int> notes = played({C, E, G, B}, static_cast<int>(NoteOrder::RandomOnce), 12);
    ASSERT_EQ(notes.size(), 12u);
    const std::vector<int> shuffle(notes.begin(), notes.begin() + 4);
    // Four notes whose set has four members can hold no repeat, so the first pass is a true
    // shuffle.
    EXPECT_EQ(std::set<int>(shuffle.begin(), shuffle.end()), (std::set<int>{C, E, G, B}));
    for (std::size_t i = 4; i < notes.size(); ++i) {
        EXPECT_EQ(notes[i], shuffle[i % 4]) << "step " << i;
    }
}

TEST(NoteOrderTest, RandomWalkMovesOnePlaceAtMostAndWraps) {
    const std::vector<int> up{C, E, G, B};
    const std::vector<int> notes = played(up, static_cast<int>(NoteOrder::RandomWalk), 64);
    ASSERT_EQ(notes.size(), 64u);
    EXPECT_EQ(notes.front(), C);
    int ups = 0;
    for (std::size_t i = 1; i < notes.size(); ++i) {
        const auto from = std::find(up.begin(), up.end(), notes[i - 1]) - up.begin();
        const auto to = std::find(up.begin(), up.end(), notes[i]) - up.begin();
        // Steps around a ring of four places: B to C is (0 - 3 + 4) % 4 = 1, one up through the
        // wrap, and C to B is 3, one down. A result of 2 would be a jump. The + 4 is needed
        // because % keeps the sign of a negative difference.
        const auto move = (to - from + 4) % 4;
        EXPECT_TRUE(move == 0 || move == 1 || move == 3) << "step " << i;
        ups += move == 1;
    }
    EXPECT_GT(ups, 20); // one up in two, about 32
}

struct OctaveCase {
    const char* name;
    OctaveOrder order;
    int octaves; // the pin's value: 1 octave is 0
    std::vector<int> chord;
    std::vector<int> expected;
};

class OctaveOrderTest : public ::testing::TestWithParam<OctaveCase> {};

TEST_P(OctaveOrderTest, TheCycleGoesThroughTheOctaves) {
    const OctaveCase& c = GetParam();
    EXPECT_EQ(played(c.chord, 0, static_cast<int>(c.expected.size()), c.octaves, static_cast<int>(c.order)),
              c.expected);
}

// Value 2 is three octaves, so Down starts at C + 24 and UpDown plays the top octave once before
// turning. Notes above 127 take no step: 118 + 12 = 130 is dropped, leaving a cycle of 110, 118,
// 122. Value 9 acts as five octaves; C + 60 = 120 would still be a valid pitch, so it is the pin's
// range that ends the climb at C + 48.
INSTANTIATE_TEST_SUITE_P(
    Octaves, OctaveOrderTest,
    ::testing::Values(
        OctaveCase{"Up", OctaveOrder::Up, 2, {C, E}, {C, E, C + 12, E + 12, C + 24, E + 24, C, E}},
        OctaveCase{"Down", OctaveOrder::Down, 2, {C, E}, {C + 24, E + 24, C + 12, E + 12, C, E, C + 24}},
        OctaveCase{"UpDown", OctaveOrder::UpDown, 2, {C, E}, {C, E, C + 12, E + 12, C + 24, E + 24, C + 12, E + 12, C}},
        OctaveCase{"AboveTheTopLeftOut", OctaveOrder::Up, 1, {120, 124}, {120, 124, 120, 124}},
        OctaveCase{"PartlyAboveTheTop", OctaveOrder::Up, 1, {110, 118}, {110, 118, 122, 110}},
        OctaveCase{"OutOfRangeIsTheNearest", OctaveOrder::Up, 9, {C}, {C, C + 12, C + 24, C + 36, C + 48, C}}),
    [](const ::testing::TestParamInfo<OctaveCase>& info) { return info.param.name; });

struct RangeCase {
    const char* name;
    NoteOrder order;
    int octaves;            // the pin's value: 1 octave is 0
    std::vector<int> chord; // in the order struck
    std::vector<int> expected;
};

class RangeTest : public ::testing::TestWithParam<RangeCase> {};

// Octave Order Range: the order walks every octave as one chord.
TEST_P(RangeTest, TheOrderSpansTheOctaves) {
    const RangeCase& c = GetParam();
    EXPECT_EQ(played(c.chord, static_cast<int>(c.order), static_cast<int>(c.expected.size()), c.octaves,
                     static_cast<int>(OctaveOrder::Range)),
              c.expected);
}

// UpDown over three octaves of three notes is nine up and seven back, a cycle of 16, so the 17th
// step is C again. Converge pairs the ends of the whole range: C with G + 12, then E with E + 12.
// AsPlayed keeps the strike order inside each octave instead of sorting. In APitchOnce, C + 12
// comes both from its own key and from C an octave up, yet the cycle has three notes, not four.
INSTANTIATE_TEST_SUITE_P(
    Orders, RangeTest,
    ::testing::Values(
        RangeCase{"Up", NoteOrder::Up, 1, {C, E, G}, {C, E, G, C + 12, E + 12, G + 12, C}},
        // Up through the range and back, the ends once, as the first arpeggiator.
        RangeCase{
            "UpDown",
            NoteOrder::UpDown,
            2,
            {C, E, G},
            {C, E, G, C + 12, E + 12, G + 12, C + 24, E + 24, G + 24, E + 24, C + 24, G + 12, E + 12, C + 12, G, E, C}},
        RangeCase{"Down", NoteOrder::Down, 1, {C, E, G}, {G + 12, E + 12, C + 12, G, E, C, G + 12}},
        RangeCase{"UpDownInclusive",
                  NoteOrder::UpDownInclusive,
                  1,
                  {C, E, G},
                  {C, E, G, C + 12, E + 12, G + 12, G + 12, E + 12, C + 12, G, E, C, C}},
        RangeCase{"Converge", NoteOrder::Converge, 1, {C, E, G}, {C, G + 12, E, E + 12, G, C + 12, C}},
        RangeCase{"Pinky", NoteOrder::Pinky, 1, {C, G}, {C, G + 12, G, G + 12, C + 12, G + 12, C}},
        RangeCase{"AsPlayedInEachOctave", NoteOrder::AsPlayed, 1, {G, C, E}, {G, C, E, G + 12, C + 12, E + 12, G}},
        // A key an octave above another is that pitch once, never struck twice over.
        RangeCase{"APitchOnce", NoteOrder::Up, 1, {C, C + 12}, {C, C + 12, C + 24, C}},
        RangeCase{"AboveTheTopLeftOut", NoteOrder::UpDown, 2, {110, 118}, {110, 118, 122, 118, 110}}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return info.param.name; });

TEST(RangeTest, ChordPlaysTheWholeChordInEachOctave) {
    // Three steps of two notes each give six pitches, so the step count can't be taken from the
    // expected list as the table's test does.
    EXPECT_EQ(played({C, E}, static_cast<int>(NoteOrder::Chord), 3, 1, static_cast<int>(OctaveOrder::Range)),
              (std::vector<int>{C, E, C + 12, E + 12, C, E}));
}

// Range is Octave Order's default: a plugin no host has set plays it.
TEST(RangeTest, IsTheDefault) {
    PatternRig rig;
    rig.set(PatternPin::Order, static_cast<int>(NoteOrder::UpDown)).set(PatternPin::Octaves, 1);
    rig.key(C, 100).key(E, 110);
    rig.clock(period, 5, period, period / 2).play(period * 7);
    // The fifth step tells Range from Up: Range turns back from E + 12 to C + 12, while Up would
    // have finished both octaves and started again at C.
    EXPECT_EQ(rig.pitches(), (std::vector<int>{C, E, C + 12, E + 12, C + 12}));
}

TEST(OctaveOrderTest, RandomDrawsOneOctaveForEachPass) {
    const std::vector<int> notes = played({C, E}, 0, 40, 3, static_cast<int>(OctaveOrder::Random));
    ASSERT_EQ(notes.size(), 40u);
    std::set<int> octaves;
    // A pass is two steps, C then E, so 40 steps make 20 passes.
    for (std::size_t pass = 0; pass < 20; ++pass) {
        const int octave = (notes[2 * pass] - C) / 12;
        // The division rounds, so this check is what proves the first note is a C: an E would give
        // octave 0 and then fail against 60.
        EXPECT_EQ(notes[2 * pass], C + 12 * octave);
        EXPECT_EQ(notes[2 * pass + 1], E + 12 * octave) << "pass " << pass;
        octaves.insert(octave);
    }
    // Value 3 offers four octaves; asking for three of them in 20 passes shows the draw varies
    // without demanding that each one turns up.
    EXPECT_GE(octaves.size(), 3u);
    EXPECT_EQ(notes, played({C, E}, 0, 40, 3, static_cast<int>(OctaveOrder::Random)));
}

} // namespace

namespace {

// Random over C E G for 48 steps at a Seed.
std::vector<int> randomAt(int seed) {
    PatternRig rig;
    rig.set(PatternPin::Order, static_cast<int>(NoteOrder::Random)).set(PatternPin::Seed, seed);
    rig.key(C, 100).key(E, 110).key(G, 120);
    rig.clock(period, 48, period, period / 2).play(period * 50);
    return rig.pitches();
}

// The Seed pin picks a variation of every random choice and recalls it:
// the same seed the same notes, another seed others; 0 is the plugin's own.
TEST(SeedTest, PicksAndRecallsAVariation) {
    // The same chord and steps as randomAt(), but the Seed pin is never set, so equality with
    // randomAt(0) shows that 0 is also the default.
    PatternRig plain;
    plain.set(PatternPin::Order, static_cast<int>(NoteOrder::Random));
    plain.key(C, 100).key(E, 110).key(G, 120);
    plain.clock(period, 48, period, period / 2).play(period * 50);
    EXPECT_EQ(randomAt(0), plain.pitches());
    EXPECT_EQ(randomAt(5), randomAt(5));
    EXPECT_NE(randomAt(5), randomAt(0));
    // Neighbouring seeds must differ as well, not only a seed against 0.
    EXPECT_NE(randomAt(5), randomAt(6));
}

} // namespace
