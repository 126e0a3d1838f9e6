/*
 * Feeds timed event lists into a plugin's block loop and compares the handler calls, the stretches
 * of frames between them and the host's sleep requests with exact expectations. Neighbouring
 * events with one timestamp form a group: the loop runs the frames before the group, applies it,
 * then goes on from there. A plugin and a host that record what happens to them stand on either
 * side of the loop, joined before each test body. The raw event types are tried on the same
 * fixture. The last test proves the allocation counter on which the busy-block test rests.
 */
#include "framework/mp_base.h"

#include <vector>

#include <gtest/gtest.h>

#include "tests/support/counting_allocator.h"
#include "host/event_list.h"
#include "tests/support/recording_host.h"
#include "tests/support/test_plugin.h"

namespace {

using Call = TestPlugin::Call;
using Stretch = TestPlugin::Stretch;

// Ids count up from 0 in the order TestPlugin registers its pins, so these constants must follow
// that order.
constexpr std::int32_t pinA = 0;
constexpr std::int32_t pinB = 1;
constexpr std::int32_t pinInt = 2;
constexpr std::int32_t pinMidiIn = 3;

// The plugin is counted by references and ends through release, so the fixture holds it by plain
// pointer and not as a member object.
class BlockProcessingTest : public ::testing::Test {
protected:
    void SetUp() override {
        plugin->attachHost(host.unknown());
        plugin->recordStretches();
    }
    // Runs before the members are destroyed, so the host is still there when the dying plugin
    // gives back the interfaces it took.
    void TearDown() override { plugin->release(); }

    RecordingHost host;
    TestPlugin* plugin = new TestPlugin();
    EventList events;
};

// A null list is a block without events. A Stretch holds its start, its length and whether the
// list has no events left; with none left the sleep gate asks the host and the chosen handler does
// not run.
TEST_F(BlockProcessingTest, NoEventsRunsOneStretchAndAsksToSleep) {
    plugin->processBlock(64, nullptr);
    EXPECT_EQ(plugin->stretches, (std::vector<Stretch>{{0, 64, true}}));
    EXPECT_TRUE(plugin->chosenCalls.empty());
    EXPECT_EQ(host.sleepRequests, 1);
}

// Both events fall in one group at frame 0, so they are applied before any frame runs, with one
// onPinsChanged and no stretch of length 0 ahead of it.
TEST_F(BlockProcessingTest, EventsAtZeroGetNoStretchBeforeThem) {
    events.value(0, pinA, 1);
    events.value(0, pinInt, 3);
    plugin->processBlock(64, events.first());
    EXPECT_EQ(plugin->stretches, (std::vector<Stretch>{{0, 64, true}}));
    EXPECT_EQ(plugin->calls, (std::vector<Call>{Call::PinsChanged, Call::Stretch}));
    EXPECT_EQ(plugin->pinsChanged[0].blockPosition, 0);
}

// Groups at 10 and 20 cut 64 frames into 0 to 9, 10 to 19 and 20 to 63, the last being 64 - 20 =
// 44 long. While events are ahead the gate passes the stretch to the chosen handler; on the last
// one it asks to sleep, so no Chosen follows.
TEST_F(BlockProcessingTest, BlockIsSplitAtEachGroup) {
    events.value(10, pinA, 1);
    events.value(20, pinB, 1);
    plugin->processBlock(64, events.first());
    EXPECT_EQ(plugin->stretches, (std::vector<Stretch>{{0, 10, false}, {10, 10, false}, {20, 44, true}}));
    EXPECT_EQ(plugin->calls, (std::vector<Call>{Call::Stretch, Call::Chosen, Call::PinsChanged, Call::Stretch,
                                                Call::Chosen, Call::PinsChanged, Call::Stretch}));
    ASSERT_EQ(plugin->pinsChanged.size(), 2u);
    EXPECT_EQ(plugin->pinsChanged[0].blockPosition, 10);
    EXPECT_EQ(plugin->pinsChanged[1].blockPosition, 20);
    EXPECT_TRUE(plugin->noEventsAhead);
    EXPECT_EQ(host.sleepRequests, 1); // at the end of the block only
}

// The list is taken in its own order, not sorted. After the group at 20 the one at 10 gets no
// stretch and reports 10 as its position, but the loop does not go back: the rest still starts at
// 20.
TEST_F(BlockProcessingTest, GroupBelowThePositionIsAppliedAtOnceAtItsOwnTimestamp) {
    events.value(20, pinA, 1);
    events.value(10, pinB, 1);
    plugin->processBlock(64, events.first());
    EXPECT_EQ(plugin->stretches, (std::vector<Stretch>{{0, 20, false}, {20, 44, true}}));
    ASSERT_EQ(plugin->pinsChanged.size(), 2u);
    EXPECT_EQ(plugin->pinsChanged[1].blockPosition, 10);
    EXPECT_TRUE(plugin->pinsChanged[1].bChanged);
}

// All flags of a group are set before its single call and cleared after it, which is why
// hasChanged reads false once the block is done.
TEST_F(BlockProcessingTest, TwoPinsAtOneTimestampGiveOneCallSeeingBothFlags) {
    events.value(5, pinA, 1);
    events.value(5, pinB, 1);
    plugin->processBlock(64, events.first());
    ASSERT_EQ(plugin->pinsChanged.size(), 1u);
    EXPECT_TRUE(plugin->pinsChanged[0].aChanged);
    EXPECT_TRUE(plugin->pinsChanged[0].bChanged);
    EXPECT_FALSE(plugin->pinsChanged[0].intChanged);
    EXPECT_TRUE(plugin->pinsChanged[0].a);
    EXPECT_TRUE(plugin->pinsChanged[0].b);
    EXPECT_FALSE(plugin->pinA.hasChanged);
    EXPECT_FALSE(plugin->pinB.hasChanged);
}

// One frame between the groups is enough to separate them: the flag of pinA is cleared before the
// group at 6 is applied, while its value remains.
TEST_F(BlockProcessingTest, HasChangedIsSetOnlyInsideItsOwnGroup) {
    events.value(5, pinA, 1);
    events.value(6, pinInt, 9);
    plugin->processBlock(64, events.first());
    ASSERT_EQ(plugin->pinsChanged.size(), 2u);
    EXPECT_TRUE(plugin->pinsChanged[0].aChanged);
    EXPECT_FALSE(plugin->pinsChanged[1].aChanged);
    EXPECT_TRUE(plugin->pinsChanged[1].intChanged);
    EXPECT_EQ(plugin->pinsChanged[1].intValue, 9);
    EXPECT_TRUE(plugin->pinsChanged[1].a); // the value stays
}

// What a block leaves behind is its values alone: the next block's groups
// see no flag of the last one's, their positions count from its own start,
// and a block without events changes nothing.
TEST_F(BlockProcessingTest, ABlockCarriesValuesIntoTheNextAndNothingElse) {
    // Frame 60 is late in the block, so a position carried over into the next one could not pass
    // for the 0 expected below.
    events.value(60, pinA, 1);
    plugin->processBlock(64, events.first());
    EventList next;
    next.value(0, pinInt, 4);
    next.add(3, MpEventType::Midi, pinMidiIn, {0x90, 0x3C, 0x64});
    // Only the stretches are cleared. The pinsChanged record keeps its entry from the first block,
    // so index 1 below belongs to the second.
    plugin->stretches.clear();
    plugin->processBlock(32, next.first());
    plugin->processBlock(16, nullptr);
    ASSERT_EQ(plugin->pinsChanged.size(), 2u);
    EXPECT_FALSE(plugin->pinsChanged[1].aChanged);
    EXPECT_TRUE(plugin->pinsChanged[1].a);
    EXPECT_TRUE(plugin->pinsChanged[1].intChanged);
    EXPECT_EQ(plugin->pinsChanged[1].blockPosition, 0);
    ASSERT_EQ(plugin->midiIn.size(), 1u);
    EXPECT_EQ(plugin->midiIn[0].blockPosition, 3);
    EXPECT_EQ(plugin->stretches, (std::vector<Stretch>{{0, 3, false}, {3, 29, true}, {0, 16, true}}));
}

// No pin changed, so the group ends after its MIDI events, which arrive one by one in list order
// though they share a timestamp.
TEST_F(BlockProcessingTest, MidiOnlyGroupReachesReceiveMidiWithoutOnPinsChanged) {
    events.add(4, MpEventType::Midi, pinMidiIn, {0x90, 0x3C, 0x64});
    events.add(4, MpEventType::Midi, pinMidiIn, {0x80, 0x3C, 0x00});
    plugin->processBlock(64, events.first());
    EXPECT_TRUE(plugin->pinsChanged.empty());
    ASSERT_EQ(plugin->midiIn.size(), 2u);
    EXPECT_EQ(plugin->midiIn[0].bytes[0], 0x90);
    EXPECT_EQ(plugin->midiIn[1].bytes[0], 0x80);
}

// A group with both kinds of event delivers the MIDI first and calls onPinsChanged last, both
// after the stretch of frames 0 to 3.
TEST_F(BlockProcessingTest, MidiOfAGroupSeesItsValuesAndPrecedesOnPinsChanged) {
    events.add(4, MpEventType::Midi, pinMidiIn, {0x90, 0x3C, 0x64});
    events.value(4, pinA, 1);
    plugin->processBlock(64, events.first());
    EXPECT_EQ(plugin->calls,
              (std::vector<Call>{Call::Stretch, Call::Chosen, Call::Midi, Call::PinsChanged, Call::Stretch}));
}

// A refresh keeps its place between the two notes instead of being moved before or after all MIDI
// of the group. It counts as no pin change, so onPinsChanged is not called.
TEST_F(BlockProcessingTest, RefreshOutputsRunsInListOrderAmongDispatches) {
    events.add(0, MpEventType::Midi, pinMidiIn, {0x90, 0x3C, 0x64});
    events.add(0, MpEventType::RefreshOutputs, 0);
    events.add(0, MpEventType::Midi, pinMidiIn, {0x80, 0x3C, 0x00});
    plugin->processBlock(64, events.first());
    EXPECT_EQ(plugin->calls, (std::vector<Call>{Call::Midi, Call::Refresh, Call::Midi, Call::Stretch}));
}

// A raw event type and pin id, and whether a group of that one event must end in onPinsChanged.
struct ChangeCase {
    std::int32_t type;
    std::int32_t pinId;
    bool pinsChanged;
};

class PinChangeTest : public BlockProcessingTest, public ::testing::WithParamInterface<ChangeCase> {};

// The type goes in as a bare number, so values without a named constant can be tried. The payload
// would make pinA true if it were applied, and the last check allows that for type 100 alone.
TEST_P(PinChangeTest, OnPinsChangedFollowsTheEventType) {
    events.addRaw(0, GetParam().type, GetParam().pinId, {1, 0, 0, 0});
    plugin->processBlock(8, events.first());
    EXPECT_EQ(plugin->pinsChanged.size(), GetParam().pinsChanged ? 1u : 0u);
    EXPECT_FALSE(plugin->pinA.value && GetParam().type != 100);
}

// Types 100 to 102 count as changes, 103 and 104 do not, and neither do their outer neighbours 99
// and 105. The pin id has no say in it: 42 and -1 belong to no pin, yet types 100 and 101 still
// bring the call.
INSTANTIATE_TEST_SUITE_P(Types, PinChangeTest,
                         ::testing::Values(ChangeCase{100, pinA, true}, ChangeCase{101, pinA, true},
                                           ChangeCase{102, pinA, true}, ChangeCase{103, pinA, false},
                                           ChangeCase{104, pinA, false}, ChangeCase{99, pinA, false},
                                           ChangeCase{105, pinA, false},
                                           ChangeCase{100, 42, true}, // unregistered, still a change
                                           ChangeCase{101, -1, true}, ChangeCase{103, 42, false}));

// The call still comes, since a state event counts as a change, but the payload of 1 must reach
// neither the value nor the flag of pinA.
TEST_F(BlockProcessingTest, StateEventsChangeNoValueAndSetNoFlag) {
    events.add(0, MpEventType::PinStateA, pinA, {1, 0, 0, 0});
    plugin->processBlock(8, events.first());
    ASSERT_EQ(plugin->pinsChanged.size(), 1u);
    EXPECT_FALSE(plugin->pinsChanged[0].aChanged);
    EXPECT_FALSE(plugin->pinsChanged[0].a);
}

// The block runs out its 54 remaining frames and stops before the group at 80. The flag of that
// stretch stays false because the list still holds events, even though none of them belongs to
// this block.
TEST_F(BlockProcessingTest, GroupBeyondTheCountEndsTheBlockUnapplied) {
    events.value(10, pinA, 1);
    events.value(80, pinB, 1);
    events.value(90, pinInt, 5);
    plugin->processBlock(64, events.first());
    EXPECT_EQ(plugin->stretches, (std::vector<Stretch>{{0, 10, false}, {10, 54, false}}));
    ASSERT_EQ(plugin->pinsChanged.size(), 1u);
    EXPECT_FALSE(plugin->pinB.value);
    EXPECT_EQ(plugin->pinInt.value, 0);
}

// The boundary case: frames are 0 to 63, so timestamp 64 is already outside the block.
TEST_F(BlockProcessingTest, GroupAtTheCountEndsTheBlockUnapplied) {
    events.value(64, pinA, 1);
    plugin->processBlock(64, events.first());
    EXPECT_EQ(plugin->stretches, (std::vector<Stretch>{{0, 64, false}}));
    EXPECT_TRUE(plugin->pinsChanged.empty());
}

// Timestamp 0 is applied even when there are no frames to run, so values can be set by an empty
// block; 5 lies beyond it. The loop accepts stretches of length 0 but does not fix how many there
// are.
TEST_F(BlockProcessingTest, EmptyBlockAppliesNothingBeyondIt) {
    events.value(0, pinA, 1);
    events.value(5, pinB, 1);
    plugin->processBlock(0, events.first());
    ASSERT_EQ(plugin->pinsChanged.size(), 1u);
    EXPECT_TRUE(plugin->pinA.value);
    EXPECT_FALSE(plugin->pinB.value);
    for (const Stretch& s : plugin->stretches) {
        EXPECT_EQ(s.count, 0);
    }
}

// The count of -5 is taken as 0, so handlers never see a negative length.
TEST_F(BlockProcessingTest, NegativeCountIsAnEmptyBlock) {
    plugin->processBlock(-5, nullptr);
    EXPECT_EQ(plugin->stretches, (std::vector<Stretch>{{0, 0, true}}));
}

// The echo sends an output from inside onPinsChanged, which shows the time the plugin works with:
// 0, not -7.
TEST_F(BlockProcessingTest, NegativeTimestampCountsAsZero) {
    plugin->echoOnPinsChanged = true;
    events.value(-7, pinA, 1);
    plugin->processBlock(16, events.first());
    ASSERT_EQ(host.outputs.size(), 1u);
    EXPECT_EQ(host.outputs[0].timestamp, 0);
    EXPECT_EQ(plugin->stretches, (std::vector<Stretch>{{0, 16, true}}));
}

// Groups at 10 and 30 give three stretches a block. Two have events ahead and go to the chosen
// handler, the third asks to sleep, so three blocks make 3 x 2 = 6 chosen calls and three
// requests.
TEST_F(BlockProcessingTest, SleepGateAsksOnceAtTheEndOfEveryBlock) {
    for (int block = 0; block < 3; ++block) {
        EventList blockEvents;
        blockEvents.value(10, pinA, block % 2);
        blockEvents.value(30, pinB, 1);
        plugin->processBlock(64, blockEvents.first());
        EXPECT_EQ(host.sleepRequests, block + 1);
    }
    // Stretches before groups ran the chosen handler over their whole length.
    EXPECT_EQ(plugin->chosenCalls.size(), 6u);
    EXPECT_EQ(plugin->sleepCountdown, 0);
}

// When sleep is ruled out the gate makes the chosen handler current and runs it on the same
// stretch, so no frames are lost in the change: the chosen calls cover 0 to 9 and 10 to 63.
TEST_F(BlockProcessingTest, SleepGateThatMayNotSleepHandsOverToTheChosenHandler) {
    plugin->currentHandler = &MpBase::sleepGate;
    plugin->sleepMode = TestPlugin::SleepMode::Never;
    events.value(10, pinA, 1);
    plugin->processBlock(64, events.first());
    EXPECT_EQ(plugin->currentHandler, plugin->chosenHandler);
    EXPECT_EQ(plugin->chosenCalls, (std::vector<Stretch>{{0, 10, false}, {10, 54, true}}));
    EXPECT_EQ(host.sleepRequests, 0);
}

// Streaming input takes the gate out of the way and its end puts it back. In the mode Always the
// gate stays current although an input streams.
TEST_F(BlockProcessingTest, InputStreamingSwitchesHandlersBothWays) {
    plugin->onInputStreaming(true);
    EXPECT_EQ(plugin->currentHandler, plugin->chosenHandler);
    EXPECT_EQ(plugin->streamingInputs, 1);
    plugin->onInputStreaming(false);
    EXPECT_EQ(plugin->currentHandler, &MpBase::sleepGate);
    plugin->sleepMode = TestPlugin::SleepMode::Always;
    plugin->onInputStreaming(true);
    EXPECT_EQ(plugin->currentHandler, &MpBase::sleepGate); // may always sleep
}

// The list mixes values, inline MIDI, MIDI by pointer, state events and refreshes. The sysex bytes
// are static because the list refers to them by pointer each time it is replayed.
TEST_F(BlockProcessingTest, BusyBlockAllocatesNothing) {
    static const std::uint8_t sysex[20] = {0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0xF7};
    EventList busy;
    for (std::int32_t t = 0; t < 256; t += 2) {
        busy.value(t, pinA, t % 4 == 0);
        busy.value(t, pinInt, t);
        busy.add(t, MpEventType::Midi, pinMidiIn, {0x90, static_cast<std::uint8_t>(t % 128), 0x40});
        busy.midiByPointer(t, pinMidiIn, sysex, 20);
        // Types run from 101 to 103 and pin ids from -2 to 6, so some ids fall outside the
        // registered 0 to 4 on either side.
        busy.addRaw(t, 101 + t % 3, t % 9 - 2, {1});
        busy.add(t, MpEventType::RefreshOutputs, 0);
    }
    plugin->echoOnPinsChanged = true;
    // Starts after the list is built, so only processing is counted. What the plugin and host
    // record falls inside the scope too and must not allocate either.
    AllocationCounter counter;
    for (int block = 0; block < 10; ++block) {
        plugin->processBlock(256, busy.first());
        plugin->processBlock(64, nullptr);
    }
    EXPECT_EQ(counter.allocations(), 0u);
    // The loop makes 128 groups with two MIDI events each, and ten busy blocks give 10 x 256 =
    // 2560.
    EXPECT_GE(plugin->midiIn.size(), 2560u); // and the state events that land on MIDI In
}

} // namespace

namespace {

// The proof above means something only if the counter sees allocations.
TEST(AllocationCounterTest, CountsAllocationsInsideItsScope) {
    // The single int is one allocation and the vector's storage for 100 ints the other.
    AllocationCounter counter;
    auto* value = new int(3);
    std::vector<int> grown(100);
    EXPECT_EQ(counter.allocations(), 2u);
    delete value;
}

} // namespace
