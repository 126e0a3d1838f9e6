/*
 * Checks how pins take their values from event records and how MIDI passes through a plugin in
 * both directions. The first part applies single records straight to pins, varying size, type and
 * data pointer, and tests eventPayload, which turns a record into a byte pointer and a usable
 * length. The fixture-based part sends whole lists through processBlock and compares what the
 * plugin received with what the host was sent.
 */
#include "framework/mp_control_pin.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "framework/midi_pins.h"
#include "host/event_list.h"
#include "tests/support/recording_host.h"
#include "tests/support/test_plugin.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A lone value record with any size, even one its bytes do not match.
HostEvent valueEvent(const Bytes& bytes, std::int32_t size, const void* data = nullptr) {
    EventList list;
    HostEvent event = list.add(0, MpEventType::PinValue, 0);
    // Set after the list has built the record, so that it can disagree with the bytes; the copy
    // below is capped at the 8 bytes of inline data.
    event.size = size;
    std::memcpy(event.inlineData, bytes.data(), std::min<std::size_t>(bytes.size(), 8));
    event.data = data;
    return event;
}

// before is the opposite of expected where the event must set the value and equal where it must be
// kept, so a pin that wrongly ignores or reads an event is caught.
struct BoolCase {
    Bytes bytes;
    std::int32_t size;
    bool before;
    bool expected;
};

class BoolPinTest : public ::testing::TestWithParam<BoolCase> {};

TEST_P(BoolPinTest, TakesValueFromEvent) {
    const BoolCase& c = GetParam();
    BoolInPin pin;
    pin.value = c.before;
    pin.applyEvent(valueEvent(c.bytes, c.size));
    EXPECT_EQ(pin.value, c.expected);
    // The flag follows the event type, not the value: it is set even when a size of 0 or -4 leaves
    // the value alone.
    EXPECT_TRUE(pin.hasChanged);
}

// Size 4 is read as a whole int, so 0x100 is true although its lowest byte is 0; at size 2 the
// same leading bytes give false.
INSTANTIATE_TEST_SUITE_P(Sizes, BoolPinTest,
                         ::testing::Values(BoolCase{{0x00, 0x01, 0x00, 0x00}, 4, false, true}, // 256
                                           BoolCase{{0x00, 0x00, 0x00, 0x00}, 4, true, false},
                                           BoolCase{{0x00}, 1, true, false}, BoolCase{{0x02}, 1, false, true},
                                           BoolCase{{0x00, 0x01}, 2, true, false}, // first byte decides
                                           BoolCase{{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 8, false, true},
                                           BoolCase{{0x01}, 0, false, false}, // nothing to read
                                           BoolCase{{0x00}, 0, true, true}, BoolCase{{0x01}, -4, false, false}));

struct IntCase {
    Bytes bytes;
    std::int32_t size;
    int before;
    int expected;
};

class IntPinTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(IntPinTest, TakesLittleEndianBytes) {
    const IntCase& c = GetParam();
    IntInPin pin;
    pin.value = c.before;
    pin.applyEvent(valueEvent(c.bytes, c.size));
    EXPECT_EQ(pin.value, c.expected);
}

// Two bytes replace the low half only, turning 0x11223344 into 0x11220007. Of eight bytes the
// first four count and the 0x55s are ignored; a size of 0 or less keeps the old 9.
INSTANTIATE_TEST_SUITE_P(Sizes, IntPinTest,
                         ::testing::Values(IntCase{{0x04, 0x03, 0x02, 0x01}, 4, 0, 0x01020304},
                                           IntCase{{0xFF, 0xFF, 0xFF, 0xFF}, 4, 0, -1},
                                           IntCase{{0x07, 0x00}, 2, 0x11223344, 0x11220007},
                                           IntCase{{0x03, 0, 0, 0, 0x55, 0x55, 0x55, 0x55}, 8, 9, 3},
                                           IntCase{{0x03}, 0, 9, 9}, IntCase{{0x03}, -1, 9, 9}));

// Bytes 4 to 63 are 0xFF, so copying more than the value's four bytes would turn the flag true.
// assignBytes does not set it itself, unlike applyEvent, which makes the check meaningful.
TEST(IntPinTest, OversizedValueNeverWritesPastTheValue) {
    IntInPin pin;
    std::uint8_t bytes[64];
    std::memset(bytes, 0xFF, sizeof bytes);
    bytes[0] = 2;
    bytes[1] = bytes[2] = bytes[3] = 0;
    pin.assignBytes(64, bytes);
    EXPECT_EQ(pin.value, 2);
    EXPECT_FALSE(pin.hasChanged); // the flag right after the value is untouched
}

// The outside 0x2A gives 42 though the inline 1 would fit at size 4; without a pointer the next
// event falls back to its inline 5.
TEST(IntPinTest, DataPointerWinsOverInlineBytesWhateverTheSize) {
    IntInPin pin;
    const std::uint8_t outside[4] = {0x2A, 0, 0, 0};
    pin.applyEvent(valueEvent({0x01, 0, 0, 0}, 4, outside));
    EXPECT_EQ(pin.value, 42);
    pin.applyEvent(valueEvent({0x05, 0, 0, 0}, 4));
    EXPECT_EQ(pin.value, 5);
}

TEST(PinTest, OtherEventTypesLeaveValuePinsUntouched) {
    IntInPin pin;
    pin.value = 7;
    for (auto type : {MpEventType::PinStateA, MpEventType::PinStateB, MpEventType::Midi}) {
        HostEvent event = valueEvent({1, 0, 0, 0}, 4);
        event.type = static_cast<std::int32_t>(type);
        pin.applyEvent(event);
        EXPECT_EQ(pin.value, 7);
        EXPECT_FALSE(pin.hasChanged);
        // finishEvent must leave this flag alone: an event that carries no value may not clear
        // what a value event set.
        pin.hasChanged = true;
        pin.finishEvent(event);
        EXPECT_TRUE(pin.hasChanged);
        pin.hasChanged = false;
    }
}

TEST(PinTest, CodesAnswerTheirClass) {
    IntInPin intPin;
    BoolInPin boolPin;
    MidiInPin midiIn;
    MidiOutPin midiOut;
    EXPECT_EQ(intPin.datatype(), PinDatatype::Int);
    EXPECT_EQ(boolPin.datatype(), PinDatatype::Bool);
    EXPECT_EQ(midiIn.datatype(), PinDatatype::Midi);
    EXPECT_EQ(midiOut.datatype(), PinDatatype::Midi);
    EXPECT_EQ(intPin.direction(), PinDirection::In);
    EXPECT_EQ(boolPin.direction(), PinDirection::In);
    EXPECT_EQ(midiIn.direction(), PinDirection::In);
    EXPECT_EQ(midiOut.direction(), PinDirection::Out);
    EXPECT_EQ(intPin.valueSize(), 4);
    EXPECT_EQ(boolPin.valueSize(), 1);
    EXPECT_EQ(midiIn.defaultHandler(), &MpPluginBase::forwardMidiEvent);
    EXPECT_EQ(midiOut.defaultHandler(), nullptr);
}

TEST(PinTest, DispatchWithoutHandlerDoesNothing) {
    RecordingHost host;
    auto* plugin = new TestPlugin();
    plugin->attachHost(host.unknown());
    ASSERT_EQ(plugin->pinMidiOut.handler, nullptr); // an output keeps an empty handler
    for (std::int32_t type = 100; type <= 103; ++type) {
        HostEvent event = valueEvent({0x90, 0x3C, 0x64}, 3);
        event.type = type;
        event.pinId = plugin->pinMidiOut.id;
        plugin->pinMidiOut.dispatchEvent(event);
    }
    EXPECT_TRUE(plugin->calls.empty());
    EXPECT_TRUE(plugin->midiIn.empty());
    EXPECT_EQ(plugin->eventsCounted, 0);
    EXPECT_TRUE(host.outputs.empty());
    plugin->release();
}

// Without a data pointer, sizes 1 to 8 carry bytes and 9 gives 0. The byte pointer refers to the
// inline data even then, so readers have to go by the size.
TEST(EventPayloadTest, SizeDecidesWhatInlineDataCarries) {
    struct Case {
        std::int32_t size;
        std::int32_t carried;
    };
    // More than the record holds is malformed, not cut to 8.
    for (const Case c : {Case{-3, 0}, Case{0, 0}, Case{1, 1}, Case{8, 8}, Case{9, 0}, Case{16, 0}, Case{1 << 30, 0}}) {
        HostEvent event{};
        event.size = c.size;
        EXPECT_EQ(eventPayload(event).size, c.carried) << "size " << c.size;
        EXPECT_EQ(eventPayload(event).bytes, event.inlineData);
    }
}

TEST(EventPayloadTest, DataPointerCarriesItsWholeSize) {
    std::uint8_t outside[20];
    HostEvent event{};
    event.data = outside;
    event.size = 20;
    EXPECT_EQ(eventPayload(event).size, 20);
    EXPECT_EQ(eventPayload(event).bytes, outside);
    // A pointer lifts the limit of 8 but does not make a negative size valid.
    event.size = -1;
    EXPECT_EQ(eventPayload(event).size, 0);
}

// Size 16 without a pointer yields an empty payload, so the pin acts as for size 0. assignBytes
// called directly with 64 differs: it takes the first four bytes.
TEST(IntPinTest, OversizedInlineValueIsMalformedAndKeepsTheValue) {
    IntInPin pin;
    pin.value = 7;
    HostEvent event = valueEvent({1, 0, 0, 0}, 16);
    pin.applyEvent(event);
    EXPECT_EQ(pin.value, 7);
    BoolInPin flag;
    flag.applyEvent(valueEvent({1, 0, 0, 0}, 9));
    EXPECT_FALSE(flag.value);
}

class MidiPinTest : public ::testing::Test {
protected:
    void SetUp() override { plugin->attachHost(host.unknown()); }
    void TearDown() override { plugin->release(); }

    RecordingHost host;
    TestPlugin* plugin = new TestPlugin();
};

// Pin 3 is the MIDI input and pin 4 the MIDI output, by registration order.
TEST_F(MidiPinTest, MidiEventReachesReceiveMidiWithItsPinAndBytes) {
    EventList events;
    events.add(3, MpEventType::Midi, 3, {0x90, 0x3C, 0x64});
    plugin->processBlock(16, events.first());
    ASSERT_EQ(plugin->midiIn.size(), 1u);
    EXPECT_EQ(plugin->midiIn[0].pinId, 3);
    EXPECT_EQ(plugin->midiIn[0].data(), (Bytes{0x90, 0x3C, 0x64}));
    EXPECT_EQ(plugin->midiIn[0].blockPosition, 3);
}

TEST_F(MidiPinTest, OversizedInlineMidiCarriesNoBytes) {
    EventList events;
    HostEvent& event = events.add(0, MpEventType::Midi, 3, {0x40, 0x90, 0x3C, 0, 0xFF, 0xFF, 0, 0});
    event.size = 16;
    plugin->processBlock(16, events.first());
    ASSERT_EQ(plugin->midiIn.size(), 1u);
    EXPECT_EQ(plugin->midiIn[0].size, 0);
}

TEST_F(MidiPinTest, MidiThroughPointerTakesItsBytesFromThere) {
    const std::uint8_t sysex[12] = {0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xF7};
    EventList events;
    // A decoy in the inline data: it would replace the leading 0xF0 if the pointer were not
    // preferred.
    events.midiByPointer(0, 3, sysex, 12).inlineData[0] = 0x80;
    plugin->processBlock(16, events.first());
    ASSERT_EQ(plugin->midiIn.size(), 1u);
    EXPECT_EQ(plugin->midiIn[0].data(), Bytes(sysex, sysex + 12));
}

// The echo passes -1 from onPinsChanged, which stands for the timestamp of the group being
// applied, here 17.
TEST_F(MidiPinTest, SendMidiWithMinusOneTakesTheGroupsTimestamp) {
    plugin->echoOnPinsChanged = true;
    EventList events;
    events.value(17, 0, 1);
    plugin->processBlock(64, events.first());
    ASSERT_EQ(host.outputs.size(), 1u);
    EXPECT_EQ(host.outputs[0].timestamp, 17);
    EXPECT_EQ(host.outputs[0].pinId, 4);
    EXPECT_EQ(host.outputs[0].data(), (Bytes{0x40, 0x90, 0x3C, 0x00, 0xFF, 0xFF, 0x00, 0x00}));
}

// Sent outside a block, with no group in progress, so 33 can come from the argument alone.
TEST_F(MidiPinTest, ExplicitTimestampPassesUnchanged) {
    const std::uint8_t message[3] = {0x80, 0x3C, 0x00};
    plugin->pinMidiOut.sendMidi(message, 3, 33);
    ASSERT_EQ(host.outputs.size(), 1u);
    EXPECT_EQ(host.outputs[0].timestamp, 33);
    EXPECT_EQ(host.outputs[0].size, 3);
}

// The event sits at 0, so no stretch precedes it and the refresh is the first call logged; that
// proves it ran although the host got nothing.
TEST_F(MidiPinTest, RefreshOutputsRunsMidiOutsSendValueWhichSendsNothing) {
    EventList events;
    events.add(0, MpEventType::RefreshOutputs, 0);
    plugin->processBlock(16, events.first());
    EXPECT_EQ(plugin->calls.front(), TestPlugin::Call::Refresh);
    EXPECT_TRUE(host.outputs.empty());
}

} // namespace
