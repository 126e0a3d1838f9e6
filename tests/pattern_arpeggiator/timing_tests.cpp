// Gate, swing and ratchets: where notes start and end, in frames, whatever
// the blocks.
#include <vector>

#include "host/event_list.h"
#include "host/module_file.h"
#include "host/plugin_instance.h"

#include <gtest/gtest.h>

#include "pattern_arpeggiator/pattern_pins.h"
#include "tests/pattern_arpeggiator/pattern_rig.h"

namespace {

constexpr std::int64_t period = 480;
constexpr std::int64_t high = 240;
constexpr std::int64_t firstRise = 480;
constexpr int C = 60, E = 64, G = 67;

// C E G held from frame 100, Up, `steps` Clock pulses from firstRise.
PatternRig chordRig(int steps) {
    PatternRig rig;
    rig.key(C, 100).key(E, 100).key(G, 100);
    rig.clock(firstRise, steps, period, high);
    return rig;
}

struct GateCase {
    int gate; // the pin's value
    std::int64_t length;
};

class GateTest : public ::testing::TestWithParam<GateCase> {};

// Until the Clock has risen twice there is no period: the first note ends
// at the fall; then each lasts its share of the period.
TEST_P(GateTest, NotesLastTheirShareOfThePeriod) {
    PatternRig rig = chordRig(6);
    rig.set(PatternPin::Gate, GetParam().gate);
    rig.play(firstRise + 8 * period);
    const std::vector<PatternRig::Note> notes = rig.notes();
    ASSERT_EQ(notes.size(), 6u);
    EXPECT_EQ(notes[0].off, firstRise + high);
    for (std::size_t i = 1; i < notes.size(); ++i) {
        EXPECT_EQ(notes[i].on, firstRise + period * static_cast<std::int64_t>(i));
        EXPECT_EQ(notes[i].off - notes[i].on, GetParam().length) << "note " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Shares, GateTest,
                         ::testing::Values(GateCase{0, high}, GateCase{1, 48}, GateCase{2, 120}, GateCase{3, 240},
                                           GateCase{4, 360}, GateCase{5, 432}, GateCase{6, 480}, GateCase{7, 720},
                                           GateCase{8, 960}, GateCase{99, 960}));

TEST(GateTest, LegatoNeverOverlapsAPitchWithItself) {
    PatternRig rig;
    rig.key(C, 100).set(PatternPin::Gate, 8); // 200%: each note would last two steps
    rig.clock(firstRise, 5, period, high).play(firstRise + 8 * period);
    const std::vector<PatternRig::Sent>& sent = rig.sent();
    int sounding = 0;
    for (const PatternRig::Sent& message : sent) {
        sounding += (message.bytes[1] >> 4) == 0x9 ? 1 : -1;
        EXPECT_TRUE(sounding == 0 || sounding == 1) << "at frame " << message.frame;
    }
    const std::vector<PatternRig::Note> notes = rig.notes();
    ASSERT_EQ(notes.size(), 5u);
    for (std::size_t i = 1; i + 1 < notes.size(); ++i) {
        EXPECT_EQ(notes[i].off, notes[i + 1].on); // ended by the next strike of its pitch
    }
    EXPECT_EQ(notes.back().off, notes.back().on + 2 * period);
}

TEST(GateTest, NotesEndOnTimeWhateverTheBlocks) {
    std::vector<std::vector<PatternRig::Note>> runs;
    for (const std::int32_t block : {1, 7, 64, 4096}) {
        PatternRig rig = chordRig(3);
        rig.set(PatternPin::Gate, 2).set(PatternPin::Swing, 4).set(PatternPin::Step1 + 2, 6); // 25%, 67%, Ratchet 4
        rig.play(firstRise + 6 * period, block);
        runs.push_back(rig.notes());
    }
    for (std::size_t run = 1; run < runs.size(); ++run) {
        ASSERT_EQ(runs[run].size(), runs[0].size());
        for (std::size_t i = 0; i < runs[0].size(); ++i) {
            EXPECT_EQ(runs[run][i].on, runs[0][i].on);
            EXPECT_EQ(runs[run][i].off, runs[0][i].off);
        }
    }
    ASSERT_EQ(runs[0].size(), 6u);                                // 1 + 1 + a ratchet of 4
    EXPECT_EQ(runs[0][5].off, firstRise + 2 * period + 360 + 30); // the last ratchet note, 25% of 120
}

TEST(SwingTest, EverySecondStepStartsLateAndKeepsItsGate) {
    PatternRig rig = chordRig(5);
    rig.set(PatternPin::Swing, 4).set(PatternPin::Gate, 3); // 67%, 50%
    rig.play(firstRise + 7 * period);
    const std::vector<PatternRig::Note> notes = rig.notes();
    ASSERT_EQ(notes.size(), 5u);
    const std::int64_t late = period * 34 / 100; // 2 x 67% - 1
    for (std::size_t i = 1; i < notes.size(); ++i) {
        const std::int64_t rise = firstRise + period * static_cast<std::int64_t>(i);
        EXPECT_EQ(notes[i].on, rise + (i % 2 == 1 ? late : 0)) << "step " << i;
        EXPECT_EQ(notes[i].off - notes[i].on, period / 2) << "step " << i;
    }
}

TEST(SwingTest, ASwungNoteWithGateClockLastsAsLongAsTheClockWasHigh) {
    PatternRig rig;
    rig.key(C, 100).set(PatternPin::Swing, 6); // 75%: half a period late, at the fall
    rig.clock(firstRise, 3, period, 120).play(firstRise + 5 * period);
    const std::vector<PatternRig::Note> notes = rig.notes();
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[1].on, firstRise + period + period / 2);
    EXPECT_EQ(notes[1].off, notes[1].on + 120);
}

// A host's list out of frame order: a group before the one applied last
// counts as coming at the same frame, so time never runs back.
TEST(GateTest, EventsOutOfOrderNeverMakeOutputRunBack) {
    const ModuleFile module(PATTERN_ARPEGGIATOR_MODULE_PATH);
    PluginInstance plugin(module, module.plugins().at(0));
    static const std::uint8_t keyDown[3] = {0x90, C, 100};
    EventList keys;
    keys.midi(0, PatternPin::MidiIn, keyDown);
    plugin.processBlock(64, keys.first());
    EventList edges;
    edges.value(40, PatternPin::Clock, 1);
    edges.value(10, PatternPin::Clock, 0);
    edges.value(20, PatternPin::Clock, 1);
    plugin.processBlock(64, edges.first());
    std::vector<std::int32_t> timestamps;
    for (std::size_t i = 0; i < plugin.outputs().size(); ++i) {
        timestamps.push_back(plugin.outputs()[i].timestamp);
    }
    EXPECT_EQ(timestamps, (std::vector<std::int32_t>{40, 40, 40})); // on, off at the "fall", on again
}

struct RatchetCase {
    const char* name;
    RatchetMode mode;
    int gate;
    std::vector<int> pitches; // of the second step on
    std::int64_t length;      // of each ratchet note
};

class RatchetTest : public ::testing::TestWithParam<RatchetCase> {};

TEST_P(RatchetTest, AStepSplitsIntoEqualNotes) {
    const RatchetCase& c = GetParam();
    PatternRig rig = chordRig(3);
    rig.set(PatternPin::Steps, 1).set(PatternPin::Step1, static_cast<int>(StepKind::Ratchet3));
    rig.set(PatternPin::Ratchet, static_cast<int>(c.mode)).set(PatternPin::Gate, c.gate);
    rig.play(firstRise + 5 * period);
    std::vector<PatternRig::Note> notes = rig.notes();
    ASSERT_EQ(notes.size(), 1 + c.pitches.size()); // the first step has no period to split
    for (std::size_t i = 1; i < notes.size(); ++i) {
        const std::int64_t step = static_cast<std::int64_t>((i - 1) / 3 + 1);
        const std::int64_t part = static_cast<std::int64_t>((i - 1) % 3);
        EXPECT_EQ(notes[i].pitch, c.pitches[i - 1]) << "note " << i;
        EXPECT_EQ(notes[i].on, firstRise + step * period + part * period / 3) << "note " << i;
        EXPECT_EQ(notes[i].off - notes[i].on, c.length) << "note " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RatchetTest,
    ::testing::Values(RatchetCase{"Repeat", RatchetMode::Repeat, 3, {E, E, E, G, G, G}, 80},
                      RatchetCase{"ThroughTheChord", RatchetMode::ThroughTheChord, 3, {E, G, C, E, G, C}, 80},
                      RatchetCase{"GateClockHalvesEachPart", RatchetMode::Repeat, 0, {E, E, E, G, G, G}, 80},
                      RatchetCase{"FullGate", RatchetMode::ThroughTheChord, 6, {E, G, C, E, G, C}, 160}),
    [](const ::testing::TestParamInfo<RatchetCase>& info) { return info.param.name; });

} // namespace
