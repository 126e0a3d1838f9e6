/*
 * Checks the MIDI 1.0 byte functions against a separate table of all status bytes, so that a slip
 * in the code is not repeated in the expectation. The first tests walk the 256 byte values and
 * look up each one's length and class through rangeOf. The later ones compare built messages with
 * literal bytes and then read their fields back.
 */
#include "midi/midi1.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace gmpi::midi1;

// The MIDI 1.0 status table, by ranges of the status byte.
struct StatusRange {
    int first;
    int last;
    int length; // bytes, the status included; 0 for data bytes and system exclusive
    bool channel;
    bool realTime;
};

// The ranges must cover 0x00 to 0xFF without a gap, or rangeOf throws. They do not overlap, so the
// order of the rows does not affect the result.
constexpr std::array<StatusRange, 13> statusTable = {{
    {0x00, 0x7F, 0, false, false}, // data bytes
    {0x80, 0xBF, 3, true, false},  // note off, note on, poly pressure, control change
    {0xC0, 0xDF, 2, true, false},  // program change, channel pressure
    {0xE0, 0xEF, 3, true, false},  // pitch bend
    {0xF0, 0xF0, 0, false, false}, // system exclusive, closed by F7
    {0xF1, 0xF1, 2, false, false}, // time code quarter frame
    {0xF2, 0xF2, 3, false, false}, // song position
    {0xF3, 0xF3, 2, false, false}, // song select
    {0xF4, 0xF5, 1, false, false}, // undefined
    {0xF6, 0xF6, 1, false, false}, // tune request
    {0xF7, 0xF7, 1, false, false}, // end of exclusive
    {0xF8, 0xFE, 1, false, true},  // clock, start, continue, stop, sensing
    {0xFF, 0xFF, 1, false, true},  // reset
}};

// The reference points into the constant table and stays valid after the call.
const StatusRange& rangeOf(int status) {
    for (const StatusRange& range : statusTable) {
        if (status >= range.first && status <= range.last) {
            return range;
        }
    }
    throw std::logic_error("status table has a gap");
}

TEST(Midi1Test, EveryStatusByteHasItsLengthAndClass) {
    // The counter is an int because a std::uint8_t wraps from 255 to 0 and the loop would never
    // end.
    for (int status = 0; status < 256; ++status) {
        const StatusRange& expected = rangeOf(status);
        const auto byte = static_cast<std::uint8_t>(status);
        EXPECT_EQ(messageLength(byte), expected.length) << status;
        EXPECT_EQ(isStatus(byte), status >= 0x80) << status;
        EXPECT_EQ(isChannelStatus(byte), expected.channel) << status;
        EXPECT_EQ(isRealTimeStatus(byte), expected.realTime) << status;
        // Only a channel status loses its low four bits: 0x93 gives 0x90, while 0xF8 stays 0xF8.
        EXPECT_EQ(kindOf(byte), expected.channel ? (status & 0xF0) : status) << status;
    }
}

// A whole message of each status, and the same message one byte short.
TEST(Midi1Test, PredicatesHoldForWholeMessagesOnly) {
    for (int status = 0; status < 256; ++status) {
        const StatusRange& expected = rangeOf(status);
        const int kind = status & 0xF0;
        // As a velocity, 0 turns a note-on into a note-off, 1 is the softest real note-on and 127
        // the top of the range.
        for (std::uint8_t third : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{127}}) {
            const std::vector<std::uint8_t> whole = {static_cast<std::uint8_t>(status), 60, third};
            // Cut to the status's own length: 0xC5 keeps {0xC5, 60}. Data bytes and F0 have the
            // length 0 in the table, so max keeps the one byte and the message is never empty.
            const std::vector<std::uint8_t> m(whole.begin(), whole.begin() + std::max(expected.length, 1));
            const bool note = expected.channel && (kind == 0x80 || kind == 0x90);
            EXPECT_EQ(isChannelMessage(m), expected.channel) << status;
            EXPECT_EQ(isNoteOn(m), note && kind == 0x90 && third > 0) << status << " " << int(third);
            // A note-on with velocity 0 counts as a note-off, so the two predicates never hold for
            // the same message.
            EXPECT_EQ(isNoteOff(m), note && (kind == 0x80 || third == 0)) << status << " " << int(third);
            EXPECT_EQ(isControlChange(m), expected.channel && kind == 0xB0) << status;
            EXPECT_EQ(isRealTime(m), expected.realTime) << status;
            if (expected.channel) {
                EXPECT_EQ(channelOf(m), status & 0x0F) << status;
                // A channel message has two or three bytes, so the shortened one still has its
                // status, and only the missing data byte can make the predicates fail.
                const std::vector<std::uint8_t> shorter(m.begin(), m.end() - 1);
                EXPECT_FALSE(isChannelMessage(shorter)) << status;
                EXPECT_FALSE(isNoteOn(shorter) || isNoteOff(shorter) || isControlChange(shorter)) << status;
            }
        }
    }
}

TEST(Midi1Test, WithChannelMovesChannelMessagesOnly) {
    for (int status = 0; status < 256; ++status) {
        for (std::uint8_t channel = 0; channel < 16; ++channel) {
            // Replaces the low four bits of a channel status, so 0x93 moved to channel 5 is 0x95.
            // In a system status such as 0xF8 those bits tell messages apart and must stay.
            const std::uint8_t moved = withChannel(static_cast<std::uint8_t>(status), channel);
            if (rangeOf(status).channel) {
                EXPECT_EQ(moved, (status & 0xF0) | channel) << status;
            } else {
                EXPECT_EQ(moved, status) << status;
            }
        }
    }
}

// The status table gives no length for system exclusive, so both ends decide: without the closing
// F7, or with F7 alone, it is not a message.
TEST(Midi1Test, SystemExclusiveIsWholeFromF0ToF7) {
    const std::vector<std::uint8_t> whole = {0xF0, 0x7E, 0x01, 0xF7};
    EXPECT_TRUE(isSystemExclusive(whole));
    EXPECT_FALSE(isSystemExclusive(std::vector<std::uint8_t>(whole.begin(), whole.end() - 1)));
    EXPECT_FALSE(isSystemExclusive(std::vector<std::uint8_t>{0xF7}));
    EXPECT_FALSE(isChannelMessage(whole));
}

// A message made by one builder, and the exact bytes it must hold.
struct BuilderCase {
    const char* name;
    Message message;
    std::vector<std::uint8_t> bytes;
};

class Midi1BuilderTest : public ::testing::TestWithParam<BuilderCase> {};

TEST_P(Midi1BuilderTest, BuildsTheBytes) {
    const Message& m = GetParam().message;
    EXPECT_EQ(std::vector<std::uint8_t>(m.view().begin(), m.view().end()), GetParam().bytes);
    // Also proves the length: a program change that carried a third byte, or lacked its second,
    // should not pass as whole.
    EXPECT_TRUE(isChannelMessage(m.view()));
}

// Pitch bend is 14 bits sent low seven first: 8192 is 64 * 128 + 0, giving 0x00, 0x40, and 16383
// fills both bytes with 0x7F. In MaskedData 0xBC keeps 0x3C, 0xFF keeps 0x7F, and channel 0x13
// keeps 3.
INSTANTIATE_TEST_SUITE_P(
    Builders, Midi1BuilderTest,
    ::testing::Values(BuilderCase{"NoteOn", makeNoteOn(60, 100, Channel(3)), {0x93, 60, 100}},
                      BuilderCase{"NoteOff", makeNoteOff(61, 77, Channel(15)), {0x8F, 61, 77}},
                      BuilderCase{"PolyPressure", makePolyPressure(62, 5, Channel(1)), {0xA1, 62, 5}},
                      BuilderCase{"ControlChange", makeControlChange(64, 127, Channel(2)), {0xB2, 64, 127}},
                      BuilderCase{"ProgramChange", makeProgramChange(12, Channel(4)), {0xC4, 12}},
                      BuilderCase{"ChannelPressure", makeChannelPressure(77, Channel(5)), {0xD5, 77}},
                      BuilderCase{"PitchBendCentre", makePitchBend(8192, Channel(6)), {0xE6, 0x00, 0x40}},
                      BuilderCase{"PitchBendTop", makePitchBend(16383, Channel(0)), {0xE0, 0x7F, 0x7F}},
                      // Data bytes keep 7 bits, the channel 4.
                      BuilderCase{"MaskedData", makeNoteOn(0xBC, 0xFF, Channel(0x13)), {0x93, 0x3C, 0x7F}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Midi1Test, FieldsReadBackWhatTheBuildersWrote) {
    const Message note = makeNoteOn(72, 33, Channel(9));
    EXPECT_EQ(noteOf(note.view()), 72);
    EXPECT_EQ(velocityOf(note.view()), 33);
    const Message pedal = makeControlChange(64, 1, Channel(0));
    EXPECT_EQ(controllerOf(pedal.view()), 64);
    EXPECT_EQ(controllerValueOf(pedal.view()), 1);
    // 127 and 128 lie on either side of the carry from the low data byte to the high one: 0x7F,
    // 0x00 and then 0x00, 0x01. A round trip alone would miss a swap made in both directions; the
    // literal bytes of the builder cases fix the order.
    for (std::uint16_t bend : {0, 1, 127, 128, 8192, 16383}) {
        EXPECT_EQ(pitchBendOf(makePitchBend(bend, Channel(0)).view()), bend);
    }
}

} // namespace
