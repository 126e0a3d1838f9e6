/*
 * Feeds MIDI 1.0 byte messages, and packets already in UMP form, to the converter and compares
 * what reaches its sink with literal packets. A table drives the short sequences, while separate
 * tests sweep the data bytes, check that a passed-through view is the caller's own, and count heap
 * allocations. The converter remembers things between calls: the parameter selected on a channel,
 * and one data entry value common to the channels. The order of the inputs within a case therefore
 * decides its result. A fixture object, and with it the converter, is new for each test, so cases
 * do not influence one another.
 */
#include "midi/midi1_to_midi2_converter.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/hex.h"

#include "midi/scaling.h"
#include "tests/support/counting_allocator.h"

namespace {

using gmpi::midi::message_view;
using gmpi::midi::Midi1ToMidi2Converter;
using Bytes = std::vector<std::uint8_t>;

// One call of the sink. The bytes are copied out of the view during the call, so the record stays
// comparable after the input vector or the view is gone.
struct Output {
    Bytes bytes;
    int timestamp;
    // Comparing two vectors of outputs needs this; both the bytes and the timestamp must match.
    bool operator==(const Output&) const = default;
    // GoogleTest finds this by argument-dependent lookup and uses it when a comparison fails, so a
    // mismatch reads as hex bytes and a time, not as a dump of the object.
    friend void PrintTo(const Output& o, std::ostream* os) {
        printHex(o.bytes, os);
        *os << "@" << o.timestamp;
    }
};

// Collects what the converter sends; the sink carries one pointer.
class ConverterTest : public ::testing::Test {
protected:
    // The view only borrows the bytes. A temporary passed as the argument lives until the full
    // call expression ends, which is long enough because the sink copies what it is given.
    void send(const Bytes& bytes, std::int32_t timestamp = 0) {
        converter.processMidi(message_view(bytes.data(), static_cast<std::int32_t>(bytes.size())), timestamp);
    }

    // Declared before the converter, whose sink writes here through the captured fixture pointer:
    // members are destroyed in reverse order, so both vectors outlive the converter.
    std::vector<Output> outputs;
    // Addresses as the sink received them, in step with outputs. They are for comparing only; the
    // memory behind them may be gone once the call returns.
    std::vector<const std::uint8_t*> pointers;
    Midi1ToMidi2Converter converter{[this](message_view m, int t) {
        outputs.push_back({Bytes(m.data(), m.data() + m.size()), t});
        pointers.push_back(m.data());
    }};
};

// One row of the table. The expected packets form one flat list over the whole input sequence, so
// a row fixes their order but not which input produced which packet.
struct ConversionCase {
    std::string name;
    // Earlier inputs count through the converter's state. Controllers 0x65 and 0x64 with 0 select
    // registered parameter 0/0; 0x06 with 2 then makes the 14-bit value 256, sent as 04 00 00 00.
    // A following 0x26 with 5 makes it 261, sent as 04 14 00 00.
    std::vector<Bytes> inputs; // sent in order to one fresh converter
    std::int32_t timestamp;
    // An empty list is a claim too: the inputs must produce no call of the sink.
    std::vector<Bytes> expected; // every output carries the timestamp
};

// Keeps the parameter in test listings and failure messages down to its name.
void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }

class ConversionTest : public ConverterTest, public ::testing::WithParamInterface<ConversionCase> {};

// Compares whole lists, so a surplus packet, a missing one, a changed order or a wrong timestamp
// fails the case just as a wrong byte does.
TEST_P(ConversionTest, GivesExactlyTheseMessages) {
    const ConversionCase& c = GetParam();
    for (const Bytes& input : c.inputs) {
        send(input, c.timestamp);
    }
    std::vector<Output> expected;
    for (const Bytes& bytes : c.expected) {
        expected.push_back({bytes, c.timestamp});
    }
    EXPECT_EQ(outputs, expected);
}

// Builds F0, the data bytes 1, 2, 3 and so on, then F7. Each value equals its position, so a lost
// or swapped byte shows at once. Packets take six data bytes apiece: sysex(7) must give one with
// second byte 0x16 holding 1 to 6, and one with 0x31 holding 7 and zero padding. Keep the count at
// 127 or below, or the values stop being data bytes.
Bytes sysex(int dataBytes) {
    Bytes message = {0xF0};
    for (int i = 1; i <= dataBytes; ++i) {
        message.push_back(static_cast<std::uint8_t>(i));
    }
    message.push_back(0xF7);
    return message;
}

// clang-format off
const ConversionCase conversionCases[] = {
    {"NoteOn", {{0x90, 0x3C, 0x64}}, 0, {{0x40, 0x90, 0x3C, 0x00, 0xC9, 0x92, 0x00, 0x00}}},
    {"NoteOnVelocityZeroIsNoteOff", {{0x93, 0x3C, 0x00}}, 3, {{0x40, 0x83, 0x3C, 0x00, 0x00, 0x00, 0x00, 0x00}}},
    {"NoteOff", {{0x85, 0x3D, 0x40}}, 0, {{0x40, 0x85, 0x3D, 0x00, 0x81, 0x01, 0x00, 0x00}}},
    {"NoteNumberKeepsAllEightBits", {{0x90, 0xC8, 0x7F}}, 0, {{0x40, 0x90, 0xC8, 0x00, 0xFF, 0xFF, 0x00, 0x00}}},
    {"PolyPressure", {{0xA2, 0x3C, 0x40}}, 0, {{0x40, 0xA2, 0x3C, 0x00, 0x81, 0x02, 0x04, 0x00}}},
    {"ChannelPressure", {{0xD1, 0x40}}, 0, {{0x40, 0xD1, 0x00, 0x00, 0x81, 0x02, 0x04, 0x00}}},
    {"PitchBendCentre", {{0xE0, 0x00, 0x40}}, 0, {{0x40, 0xE0, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00}}},
    {"PitchBendTop", {{0xE0, 0x7F, 0x7F}}, 0, {{0x40, 0xE0, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}}},
    {"PitchBendBottomTwoGiveZero", {{0xE0, 0x00, 0x00}, {0xE0, 0x01, 0x00}}, 0,
     {{0x40, 0xE0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x40, 0xE0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}}},
    {"ProgramChangeCutToSevenBits", {{0xC4, 0x85}}, 0, {{0x40, 0xC4, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00}}},
    {"ControlChange", {{0xB2, 0x07, 0x64}}, 0, {{0x40, 0xB2, 0x07, 0x00, 0xC9, 0x93, 0x26, 0x00}}},
    {"PedalAtSixtyFour", {{0xB0, 0x40, 0x40}}, 0, {{0x40, 0xB0, 0x40, 0x00, 0x81, 0x02, 0x04, 0x00}}},
    {"PedalAtSixtyThree", {{0xB0, 0x40, 0x3F}}, 0, {{0x40, 0xB0, 0x40, 0x00, 0x7E, 0xFD, 0xFC, 0x00}}},
    {"BankSelectAndControllers96And97ArePlain", {{0xB0, 0x00, 0x01}, {0xB0, 0x20, 0x02}, {0xB0, 0x60, 0x7F}, {0xB0, 0x61, 0x00}}, 0,
     {{0x40, 0xB0, 0x00, 0x00, 0x02, 0x04, 0x08, 0x10}, {0x40, 0xB0, 0x20, 0x00, 0x04, 0x08, 0x10, 0x20},
      {0x40, 0xB0, 0x60, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, {0x40, 0xB0, 0x61, 0x00, 0x00, 0x00, 0x00, 0x00}}},
    {"ParameterNumbersSendNothing", {{0xB0, 0x65, 0x00}, {0xB0, 0x64, 0x00}, {0xB0, 0x63, 0x01}, {0xB0, 0x62, 0x02}}, 0, {}},
    {"RegisteredDataEntry", {{0xB0, 0x65, 0x00}, {0xB0, 0x64, 0x00}, {0xB0, 0x06, 0x02}}, 0,
     {{0x40, 0x20, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00}}},
    {"DataEntryLsbKeepsMsb", {{0xB0, 0x65, 0x00}, {0xB0, 0x64, 0x00}, {0xB0, 0x06, 0x02}, {0xB0, 0x26, 0x05}}, 0,
     {{0x40, 0x20, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00}, {0x40, 0x20, 0x00, 0x00, 0x04, 0x14, 0x00, 0x00}}},
    {"NonRegisteredDataEntry", {{0xB0, 0x63, 0x01}, {0xB0, 0x62, 0x02}, {0xB0, 0x06, 0x40}}, 0,
     {{0x40, 0x30, 0x01, 0x02, 0x80, 0x00, 0x00, 0x00}}},
    {"RegisteredBankOne", {{0xB0, 0x65, 0x01}, {0xB0, 0x64, 0x00}, {0xB0, 0x06, 0x7F}}, 0,
     {{0x40, 0x20, 0x01, 0x00, 0xFE, 0x03, 0xF0, 0x1F}}},
    {"IndexReadsAs127UntilLsbArrives", {{0xB0, 0x65, 0x00}, {0xB0, 0x06, 0x01}}, 0,
     {{0x40, 0x20, 0x00, 0x7F, 0x02, 0x00, 0x00, 0x00}}},
    {"DataEntryValueIsSharedByChannels",
     {{0xB1, 0x65, 0x00}, {0xB1, 0x64, 0x00}, {0xB2, 0x65, 0x00}, {0xB2, 0x64, 0x01}, {0xB1, 0x06, 0x0C}, {0xB2, 0x26, 0x01}}, 0,
     {{0x40, 0x21, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00}, {0x40, 0x22, 0x00, 0x01, 0x18, 0x04, 0x00, 0x00}}},
    {"SelectingOneKindClearsTheOther", {{0xB0, 0x65, 0x00}, {0xB0, 0x64, 0x05}, {0xB0, 0x63, 0x02}, {0xB0, 0x06, 0x00}}, 0,
     {{0x40, 0x30, 0x02, 0x7F, 0x00, 0x00, 0x00, 0x00}}},
    // No parameter selected: the marker shows as the null parameter 127/127.
    {"DataEntryWithoutParameter", {{0xB3, 0x06, 0x40}}, 0, {{0x40, 0x33, 0x7F, 0x7F, 0x80, 0x00, 0x00, 0x00}}},
    {"MalformedParameterBytesStaySevenBitsWide", {{0xB0, 0x65, 0xFF}, {0xB0, 0x64, 0xFF}, {0xB0, 0x06, 0x00}}, 0,
     {{0x40, 0x20, 0x00, 0x7F, 0x00, 0x00, 0x00, 0x00}}}, // 0x407F: bit 14 is no part of the bank
    {"SysexInOnePacket", {{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}}, 17, {{0x30, 0x04, 0x7E, 0x7F, 0x09, 0x01, 0x00, 0x00}}},
    {"SysexSixDataBytes", {sysex(6)}, 0, {{0x30, 0x06, 1, 2, 3, 4, 5, 6}}},
    {"SysexSevenDataBytes", {sysex(7)}, 0, {{0x30, 0x16, 1, 2, 3, 4, 5, 6}, {0x30, 0x31, 7, 0, 0, 0, 0, 0}}},
    {"SysexTwelveDataBytes", {sysex(12)}, 0, {{0x30, 0x16, 1, 2, 3, 4, 5, 6}, {0x30, 0x36, 7, 8, 9, 10, 11, 12}}},
    {"SysexThirteenDataBytes", {sysex(13)}, 0,
     {{0x30, 0x16, 1, 2, 3, 4, 5, 6}, {0x30, 0x26, 7, 8, 9, 10, 11, 12}, {0x30, 0x31, 13, 0, 0, 0, 0, 0}}},
    {"SysexLastByteIsDroppedUnexamined", {{0xF0, 0x11, 0x22}}, 0, {{0x30, 0x01, 0x11, 0, 0, 0, 0, 0}}},
    {"SysexWithoutData", {{0xF0, 0xF7}, {0xF0}}, 0, {}},
    {"SystemCommonAndRealTimeSendNothing", {{0xF1, 0x11}, {0xF7}, {0xF8}, {0xFF}, {0xF2, 0x01, 0x02}}, 0, {}},
    {"DataByteWhereStatusBelongs", {{0x3C, 0x40}, {0x7F}, {0x60, 0x00, 0x00, 0x00}}, 0, {}},
    {"UmpMidi1PassesThrough", {{0x20, 0x90, 0x3C, 0x64}}, 5, {{0x20, 0x90, 0x3C, 0x64}}},
    {"UmpMidi2PassesThrough", {{0x40, 0x90, 0x3C, 0x00, 0xFF, 0xFF, 0x00, 0x00}}, 0,
     {{0x40, 0x90, 0x3C, 0x00, 0xFF, 0xFF, 0x00, 0x00}}},
    {"SixteenBytesFromD0IsChannelPressure", {{0xD0, 0x10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}}, 0,
     {{0x40, 0xD0, 0x00, 0x00, 0x20, 0x40, 0x81, 0x00}}},
    {"ShortInputIsDropped", {{}, {0x90, 0x3C}, {0x80}, {0xB0, 0x07}, {0xE0, 0x00}, {0xA0, 0x3C}, {0xC0}, {0xD0}}, 0, {}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Inputs, ConversionTest, ::testing::ValuesIn(conversionCases),
                         [](const auto& info) { return info.param.name; });

// Runs through the full byte range, including 128 to 255, which are no valid MIDI 1.0 data bytes,
// and holds the converter to the same results as the scaling functions for them.
TEST_F(ConverterTest, EveryDataByteScalesAsTheRunTimeArithmeticDoes) {
    for (int d = 0; d < 256; ++d) {
        const auto byte = static_cast<std::uint8_t>(d);
        // Outputs pile up in the fixture, so they are emptied for each byte; indices 0, 1 and 2
        // then stand for the note, the poly pressure and the channel pressure.
        outputs.clear();
        send({0x91, 0x3C, byte});
        send({0xA1, 0x3C, byte});
        send({0xD1, byte});
        // Has to be an ASSERT: the lines below index three outputs and would read past the end if
        // one were missing.
        ASSERT_EQ(outputs.size(), 3u);
        const std::uint16_t velocity = d == 0 ? 0 : gmpi::midi::velocity7To16(byte); // 0 is a note-off
        // Puts the big-endian velocity back together; the shift binds tighter than the or. For d =
        // 100 the bytes C9 and 92 give 0xC992.
        EXPECT_EQ(outputs[0].bytes[4] << 8 | outputs[0].bytes[5], velocity) << d;
        const std::uint32_t value = gmpi::midi::value7To32(byte);
        // Both pressure messages carry the same 32-bit scaling, so one expected value serves for
        // the two.
        for (int i : {1, 2}) {
            const Bytes& b = outputs[static_cast<std::size_t>(i)].bytes;
            // The top byte is widened to unsigned before its shift, because a value of 0x80 or
            // more moved up by 24 bits would run into the sign bit of an int. For d = 64 the bytes
            // are 81 02 04 00.
            EXPECT_EQ(static_cast<std::uint32_t>(b[4]) << 24 | b[5] << 16 | b[6] << 8 | b[7], value) << d;
        }
    }
}

// The input is an eight-byte packet followed by a four-byte one. The converter must pass on the
// twelve bytes in a single call, neither split nor copied, which the equal address proves.
TEST_F(ConverterTest, PassThroughHandsOnTheInputViewItself) {
    const Bytes ump = {0x40, 0x90, 0x3C, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x20, 0x90, 0x3C, 0x64};
    converter.processMidi(message_view(ump.data(), 12), 9);
    ASSERT_EQ(pointers.size(), 1u);
    EXPECT_EQ(pointers[0], ump.data());
    EXPECT_EQ(outputs[0].bytes.size(), 12u);
}

// Covers controllers 98 to 101 on the sixteen channels, with values 0, 9, 18 up to 126. One
// converter takes the whole run, so silence must also hold when a selection replaces an earlier
// one.
TEST_F(ConverterTest, ControllersSelectingParametersNeverSend) {
    for (int channel = 0; channel < 16; ++channel) {
        for (int controller = 98; controller <= 101; ++controller) {
            for (int value = 0; value < 128; value += 9) {
                send({static_cast<std::uint8_t>(0xB0 | channel), static_cast<std::uint8_t>(controller),
                      static_cast<std::uint8_t>(value)});
            }
        }
    }
    EXPECT_TRUE(outputs.empty());
}

// Both inputs are control changes without their value byte, one selecting a parameter and one
// entering data. The converter is new, so an untouched state still reads as no parameter and a
// data entry of 0.
TEST_F(ConverterTest, ShortInputChangesNoState) {
    send({0xB0, 0x65});
    send({0xB0, 0x06});
    EXPECT_EQ(converter.registeredParameter(0), Midi1ToMidi2Converter::noParameter);
    EXPECT_EQ(converter.dataEntry(), 0);
}

TEST_F(ConverterTest, NothingIsReadBeyondTheCount) {
    // The bytes after the count would make a note-on; the count says two.
    const Bytes bytes = {0x90, 0x3C, 0x64};
    converter.processMidi(message_view(bytes.data(), 2), 0);
    converter.processMidi(message_view(bytes.data(), 0), 0);
    // A negative count must be handled as empty; converted to an unsigned size, -3 would become a
    // huge length.
    converter.processMidi(message_view(bytes.data(), -3), 0);
    converter.processMidi(message_view(nullptr, 0), 0);
    EXPECT_TRUE(outputs.empty());
}

// Capturing a pointer by value makes the sink exactly one pointer large. If the converter could
// not store that within itself, its construction would show up in the counter.
TEST(ConverterAllocationTest, SinkCarryingOnePointerIsHeldInline) {
    int target = 0;
    int* pointer = &target;
    // Placed before the converter, so that constructing it is measured along with the call.
    AllocationCounter counter;
    Midi1ToMidi2Converter converter([pointer](message_view, int) { ++*pointer; });
    const std::uint8_t noteOn[3] = {0x90, 0x3C, 0x64};
    converter.processMidi(message_view(noteOn, 3), 0);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(target, 1);
}

// Runs one converter through channel messages, parameter selection, short and long system
// exclusive, UMP input, a stray data byte and empty input, and expects no heap use from any of it.
TEST(ConverterAllocationTest, ProcessMidiAllocatesNothingForAnyInput) {
    std::uint32_t checksum = 0;
    std::uint32_t* sum = &checksum;
    // Reads each byte it is handed, so the views must be readable for their whole size and the
    // calls leave a trace in the checksum.
    Midi1ToMidi2Converter converter([sum](message_view m, int) {
        for (std::int64_t i = 0; i < m.size(); ++i) {
            *sum = *sum * 31 + m[i];
        }
    });
    Bytes longSysex = {0xF0};
    // The size of 300 includes the F0 already there, so this adds 299 data bytes. At six to a
    // packet they need 50 packets, the last holding five.
    longSysex.resize(300, 0x11);
    longSysex.push_back(0xF7);
    const std::vector<Bytes> inputs = {{0x90, 0x3C, 0x64},
                                       {0x80, 0x3C, 0x00},
                                       {0xA0, 0x3C, 0x10},
                                       {0xB0, 0x07, 0x64},
                                       {0xB0, 0x65, 0x00},
                                       {0xB0, 0x64, 0x00},
                                       {0xB0, 0x06, 0x10},
                                       {0xB0, 0x26, 0x10},
                                       {0xB0, 0x63, 0x00},
                                       {0xC0, 0x10},
                                       {0xD0, 0x40},
                                       {0xE0, 0x00, 0x40},
                                       {0xF0, 1, 2, 3, 0xF7},
                                       longSysex,
                                       {0xF8},
                                       {0x20, 0x90, 0x3C, 0x64},
                                       {0x40, 0x90, 0x3C, 0x00, 0xFF, 0xFF, 0x00, 0x00},
                                       {0x3C},
                                       {}};
    // Starts after the input vectors and the converter exist; their own allocations would
    // otherwise be counted.
    AllocationCounter counter;
    // State carries over between rounds: after the first, the parameter selection begins from the
    // non-registered one that controller 0x63 left behind.
    for (int round = 0; round < 100; ++round) {
        for (const Bytes& input : inputs) {
            converter.processMidi(message_view(input.data(), static_cast<std::int32_t>(input.size())), round);
        }
    }
    EXPECT_EQ(counter.allocations(), 0u);
    // Without this the test would also pass if the sink were not reached, since the checksum would
    // still be 0.
    EXPECT_NE(checksum, 0u);
}

} // namespace
