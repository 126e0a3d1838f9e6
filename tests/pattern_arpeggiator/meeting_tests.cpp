// Where the lane's features meet: swing with ratchets, ties, accents and
// rests, ratchets with ties, gates past the period with ties; each the same
// in blocks of 1, 64 and 4,096 frames (the state the lane carries across
// blocks), and the pins at the ends of their ranges.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pattern_arpeggiator/pattern_pins.h"
#include "tests/pattern_arpeggiator/pattern_rig.h"

namespace {

constexpr std::int64_t period = 480;
constexpr std::int64_t high = 240;
constexpr std::int64_t firstRise = 480;
constexpr int C = 60, E = 64, G = 67;
constexpr std::int64_t rise(int step) { return firstRise + period * (step - 1); } // step from 1

struct Pin {
    std::int32_t id;
    int value;
};

struct Expected {
    int pitch;
    std::int64_t on, off;
    std::uint16_t velocity; // in MIDI 1.0 steps of 256
};

struct MeetingCase {
    const char* name;
    std::vector<Pin> pins;
    std::vector<Expected> expected; // from the second step on: the first has no period yet
};

void PrintTo(const MeetingCase& c, std::ostream* os) { *os << c.name; }

int step(StepKind kind) { return static_cast<int>(kind); }

std::vector<PatternRig::Note> played(const MeetingCase& c, std::int32_t block) {
    PatternRig rig;
    rig.key(C, 100).key(E, 100).key(G, 100);
    for (const Pin& pin : c.pins) {
        rig.set(pin.id, pin.value);
    }
    rig.clock(firstRise, 5, period, high).play(rise(8), block);
    std::vector<PatternRig::Note> notes = rig.notes();
    notes.erase(notes.begin());
    for (PatternRig::Note& note : notes) {
        note.velocity = static_cast<std::uint16_t>(note.velocity >> 8); // compared in MIDI 1.0 steps
    }
    return notes;
}

class MeetingTest : public ::testing::TestWithParam<MeetingCase> {};

TEST_P(MeetingTest, PlaysTheseNotesInBlocksOfAnyLength) {
    const MeetingCase& c = GetParam();
    for (const std::int32_t block : {1, 64, 4096}) {
        const std::vector<PatternRig::Note> notes = played(c, block);
        std::string shown;
        for (const PatternRig::Note& n : notes) {
            shown += "{" + std::to_string(n.pitch) + ", " + std::to_string(n.on) + ", " + std::to_string(n.off) + ", " +
                     std::to_string(n.velocity) + "} ";
        }
        ASSERT_EQ(notes.size(), c.expected.size()) << "blocks of " << block << ": " << shown;
        for (std::size_t i = 0; i < notes.size(); ++i) {
            EXPECT_EQ(notes[i].pitch, c.expected[i].pitch) << "note " << i << ", blocks of " << block << ": " << shown;
            EXPECT_EQ(notes[i].on, c.expected[i].on) << "note " << i << ", blocks of " << block << ": " << shown;
            EXPECT_EQ(notes[i].off, c.expected[i].off) << "note " << i << ", blocks of " << block << ": " << shown;
            EXPECT_EQ(notes[i].velocity, c.expected[i].velocity)
                << "note " << i << ", blocks of " << block << ": " << shown;
        }
    }
}

constexpr int gate50 = 3, gate200 = 8, swing75 = 6; // the pins' values
constexpr std::uint16_t v = 201, top = 255;         // velocity 100 and an accent's top, in MIDI 1.0 steps of 256

INSTANTIATE_TEST_SUITE_P(
    Lanes, MeetingTest,
    ::testing::Values(
        MeetingCase{"SwingAndRatchet",
                    {{PatternPin::Steps, 2},
                     {PatternPin::Step1 + 1, step(StepKind::Ratchet2)},
                     {PatternPin::Swing, swing75},
                     {PatternPin::Gate, gate50}},
                    // A ratchet on a swung step shares what is left of its period: two
                    // parts of 120 from 1200, none on the next step's rise at 1440.
                    {{E, 1200, 1260, v},
                     {E, 1320, 1380, v},
                     {G, 1440, 1680, v},
                     {C, 2160, 2220, v},
                     {C, 2280, 2340, v},
                     {E, 2400, 2640, v}}},
        MeetingCase{"SwingAndTie",
                    {{PatternPin::Steps, 2},
                     {PatternPin::Step1 + 1, step(StepKind::Tie)},
                     {PatternPin::Swing, swing75},
                     {PatternPin::Gate, gate50}},
                    // The tie's swung gate end: 1920 + 240 + 240; the last note waits for a tie that never comes.
                    {{E, 1440, 2400, v}, {G, 2400, 3360, v}}},
        MeetingCase{"SwingAndAccent",
                    {{PatternPin::Steps, 2},
                     {PatternPin::Step1 + 1, step(StepKind::Accent)},
                     {PatternPin::Swing, swing75},
                     {PatternPin::Gate, gate50}},
                    {{E, 1200, 1440, top}, {G, 1440, 1680, v}, {C, 2160, 2400, top}, {E, 2400, 2640, v}}},
        MeetingCase{"SwingAndRest",
                    {{PatternPin::Steps, 2},
                     {PatternPin::Step1 + 1, step(StepKind::Rest)},
                     {PatternPin::Swing, swing75},
                     {PatternPin::Gate, gate50}},
                    // The rest holds the order and the swing takes nothing from the next step.
                    {{E, 1440, 1680, v}, {G, 2400, 2640, v}}},
        MeetingCase{"RatchetThenTie",
                    {{PatternPin::Steps, 2},
                     {PatternPin::Step1, step(StepKind::Ratchet2)},
                     {PatternPin::Step1 + 1, step(StepKind::Tie)},
                     {PatternPin::Gate, gate50}},
                    // The tie lengthens the ratchet's last part to its own gate's end.
                    {{E, 1440, 1560, v}, {E, 1680, 2160, v}, {G, 2400, 2520, v}, {G, 2640, 3120, v}}},
        MeetingCase{"LongGateAndTie",
                    {{PatternPin::Steps, 3}, {PatternPin::Step1 + 1, step(StepKind::Tie)}, {PatternPin::Gate, gate200}},
                    // A gate of 200 %: E ends by its own gate under G; the tie lengthens G, the latest strike.
                    {{E, 1440, 2400, v}, {G, 1920, 3360, v}}},
        MeetingCase{"RatchetThroughTheChordWithSwing",
                    {{PatternPin::Steps, 2},
                     {PatternPin::Step1 + 1, step(StepKind::Ratchet3)},
                     {PatternPin::Ratchet, 1},
                     {PatternPin::Swing, swing75},
                     {PatternPin::Gate, gate50}},
                    // Three parts of 80 from 1200 through the chord, then the order runs on.
                    {{E, 1200, 1240, v},
                     {G, 1280, 1320, v},
                     {C, 1360, 1400, v},
                     {E, 1440, 1680, v},
                     {G, 2160, 2200, v},
                     {C, 2240, 2280, v},
                     {E, 2320, 2360, v},
                     {G, 2400, 2640, v}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A ratchet's repeats belong to the chord they were struck from: with Latch
// Off, once the keys are let go or all notes off forgets them, no part of a
// later Ratchet step strikes the last note again.
struct GoneCase {
    const char* name;
    bool allNotesOff; // else the keys are let go
    int latch;
};

void PrintTo(const GoneCase& c, std::ostream* os) { *os << c.name; }

class RatchetAfterTheKeysTest : public ::testing::TestWithParam<GoneCase> {};

TEST_P(RatchetAfterTheKeysTest, NoPartStrikesOnceTheKeysAreGone) {
    const GoneCase& c = GetParam();
    PatternRig rig;
    const std::int64_t gone = rise(4) + 20;
    rig.set(PatternPin::Latch, c.latch);
    if (c.allNotesOff) {
        rig.key(C, 100).key(E, 100).key(G, 100);
        rig.midi(gone, {0xB0, 123, 0});
    } else {
        rig.key(C, 100, gone).key(E, 100, gone).key(G, 100, gone);
    }
    rig.set(PatternPin::Steps, 2).set(PatternPin::Step1 + 1, step(StepKind::Ratchet2)).set(PatternPin::Gate, gate50);
    rig.clock(firstRise, 10, period, high).play(rise(12));
    for (const PatternRig::Note& note : rig.notes()) {
        EXPECT_LT(note.on, gone) << "note " << note.pitch << " struck at " << note.on;
    }
    EXPECT_FALSE(rig.notes().empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, RatchetAfterTheKeysTest,
                         ::testing::Values(GoneCase{"LetGo", false, 0}, GoneCase{"AllNotesOff", true, 0},
                                           GoneCase{"AllNotesOffWithLatchHold", true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
