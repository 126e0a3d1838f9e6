/*
 * Checks the packet helpers: the size for each message type, the two recognition tests, the
 * builders of 8-byte channel voice messages and the field readers. Builders and readers are each
 * held to literal bytes, not to one another, so a mistake made alike in both would still show.
 */
#include "midi/ump.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace gmpi::midi;
using Bytes = std::vector<std::uint8_t>;

message_view view(const Bytes& bytes) { return {bytes.data(), static_cast<std::int32_t>(bytes.size())}; }

TEST(UmpSizeTest, ByMessageType) {
    const std::int32_t expected[16] = {4, 4, 4, 8, 8, 16, 4, 4, 8, 8, 8, 12, 12, 16, 16, 16};
    for (std::uint8_t type = 0; type < 16; ++type) {
        // The cast prints the type as a number; a std::uint8_t would be streamed as a character.
        EXPECT_EQ(umpSize(type), expected[type]) << static_cast<int>(type);
    }
}

struct RecognitionCase {
    Bytes bytes;
    bool ump;
    bool channelVoice;
};

class RecognitionTest : public ::testing::TestWithParam<RecognitionCase> {};

TEST_P(RecognitionTest, BothTests) {
    EXPECT_EQ(isUmp(view(GetParam().bytes)), GetParam().ump);
    EXPECT_EQ(isChannelVoice64(view(GetParam().bytes)), GetParam().channelVoice);
}

// isUmp does not hold a packet to the size of its type: bytes starting with 0x40 pass at 4, 12 and
// 16 bytes, though umpSize(4) is 8. isChannelVoice64 wants both type 4 and 8 bytes, so it refuses
// those and the 8-byte 0x30 packet.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecognitionTest,
    ::testing::Values(RecognitionCase{{0x40, 0x90, 0x3C, 0x00, 0xFF, 0xFF, 0x00, 0x00}, true, true},
                      RecognitionCase{{0x4F, 0x90, 0x3C, 0x00, 0xFF, 0xFF, 0x00, 0x00}, true, true},  // any group
                      RecognitionCase{{0x40, 0x90, 0x3C, 0x00}, true, false},                         // 4 bytes
                      RecognitionCase{{0x40, 0x90, 0x3C, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}, true, false}, // 12
                      RecognitionCase{Bytes(16, 0x40), true, false},                                  // 16
                      RecognitionCase{{0x30, 0x04, 0x7E, 0x7F, 0x09, 0x01, 0x00, 0x00}, true, false}, // data
                      RecognitionCase{{0x20, 0x90, 0x3C, 0x64}, true, false}, // MIDI 1.0 in UMP form
                      RecognitionCase{{0x40, 0x90, 0x3C}, false, false},      // 3 bytes
                      RecognitionCase{{0x60, 0x00, 0x00, 0x00}, false, false},
                      RecognitionCase{{0x50, 0, 0, 0}, true, false}, RecognitionCase{{0x90, 0x3C, 0x64}, false, false},
                      RecognitionCase{{}, false, false}));

TEST(UmpBuildTest, ControlChangeLayout) {
    // A half gives 0x80000000, the centre, and 1.0 gives 0xFFFFFFFF.
    EXPECT_EQ(makeControlChange(64, 0.5f, Channel(3), Group(2)).bytes,
              (std::array<std::uint8_t, 8>{0x42, 0xB3, 0x40, 0x00, 0x80, 0x00, 0x00, 0x00}));
    EXPECT_EQ(makeControlChange(7, 1.0f, Channel(0x1F), Group(0x10)).bytes, // only the low nibbles of channel and group
              (std::array<std::uint8_t, 8>{0x40, 0xBF, 0x07, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(UmpBuildTest, NoteMessagesCarryVelocityMostSignificantByteFirst) {
    // 0x7FFF goes out as 0x7F in byte 4 and 0xFF in byte 5; the last two bytes stay 0.
    EXPECT_EQ(makeNoteOff(60, 0x7FFF, Channel(0), Group(0)).bytes,
              (std::array<std::uint8_t, 8>{0x40, 0x80, 0x3C, 0x00, 0x7F, 0xFF, 0x00, 0x00}));
    EXPECT_EQ(makeNoteOn(60, 0xC992, Channel(0), Group(0)).bytes,
              (std::array<std::uint8_t, 8>{0x40, 0x90, 0x3C, 0x00, 0xC9, 0x92, 0x00, 0x00}));
}

TEST(UmpReadTest, FieldsOfAChannelVoiceMessage) {
    const Bytes m = {0x40, 0xB5, 0x40, 0x00, 0xCC, 0xCC, 0xCD, 0x77};
    EXPECT_EQ(messageType(view(m)), 4);
    EXPECT_EQ(statusOf(view(m)), 0xB);
    EXPECT_EQ(channelOf(view(m)), 5);
    // The last byte, 0x77, does not reach the value: its low eight bits read as 0.
    EXPECT_EQ(controllerValueOf(view(m)), 0xCCCCCD00u);
    EXPECT_EQ(velocityOf(view(m)), 0xCCCC);
}

} // namespace
