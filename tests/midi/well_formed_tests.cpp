/*
 * Gives checkMessage one message at a time and compares the fault it names, the index of the byte
 * at fault and the size wanted. isWellFormed is held to the same rows: it must be true exactly
 * where the fault is none.
 */
#include "midi/well_formed.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using gmpi::midi::checkMessage;
using gmpi::midi::MessageCheck;
using gmpi::midi::MessageFault;

struct FaultCase {
    std::vector<std::uint8_t> bytes;
    MessageFault fault;
    // A row that leaves this out still demands 0, as for a wrong length.
    std::size_t at = 0;
    // The length the message should have, set for packetSize and midi1Length faults: 8 for a 0x40
    // packet of 4 bytes, 3 for a 0x90 of 2. Elsewhere 0.
    std::size_t size = 0;
};

class WellFormedTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(WellFormedTest, NamesTheFaultAndTheByteItIsIn) {
    const FaultCase& c = GetParam();
    const MessageCheck check = checkMessage(c.bytes);
    // The rows have no names, so the bytes are printed to tell which one failed.
    EXPECT_EQ(check.fault, c.fault) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(check.at, c.at) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(check.size, c.size) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(gmpi::midi::isWellFormed(c.bytes), c.fault == MessageFault::none);
}

// Indexes count from the message's first byte: the data byte 0xC0 is at 3 inside a packet and at 2
// in bare bytes. An exclusive without its 0xF7 is faulted at its last byte, index 2 of {0xF0,
// 0x01, 0x02}.
INSTANTIATE_TEST_SUITE_P(
    Messages, WellFormedTest,
    ::testing::Values(FaultCase{{0x90, 0x3C, 0x40}, MessageFault::none}, FaultCase{{0xC0, 0x05}, MessageFault::none},
                      FaultCase{{0xF8}, MessageFault::none}, FaultCase{{0xF0, 0x7E, 0xF7}, MessageFault::none},
                      FaultCase{{0x40, 0x90, 0x3C, 0x00, 0xC9, 0x92, 0x00, 0x00}, MessageFault::none},
                      FaultCase{{}, MessageFault::empty},
                      FaultCase{{0x40, 0x90, 0x3C, 0x00}, MessageFault::packetSize, 0, 8},
                      FaultCase{{0x60, 0, 0, 0}, MessageFault::reservedPacketType},
                      FaultCase{{0x20, 0x30, 0x3C, 0x40}, MessageFault::midi1PacketStatus, 1},
                      FaultCase{{0x20, 0x90, 0x3C, 0xC0}, MessageFault::midi1PacketData, 3},
                      FaultCase{{0x4F, 0x90, 0xC8, 0x00, 0x80, 0, 0, 0}, MessageFault::midi2FieldPast7Bits, 2},
                      FaultCase{{0x40, 0x20, 0x01, 0x80, 0, 0, 0, 0}, MessageFault::midi2FieldPast7Bits, 3},
                      FaultCase{{0x40, 0xE0, 0xFF, 0x00, 0x80, 0, 0, 0}, MessageFault::none}, // bend: no such field
                      FaultCase{{0xF0, 0x01, 0x81, 0xF7}, MessageFault::exclusiveByteInside, 2},
                      FaultCase{{0xF0, 0x01, 0x02}, MessageFault::exclusiveNotEnded, 2},
                      FaultCase{{0xF7}, MessageFault::noMessageStatus},
                      FaultCase{{0xFD}, MessageFault::noMessageStatus},
                      FaultCase{{0x90, 0x3C}, MessageFault::midi1Length, 0, 3},
                      FaultCase{{0xC0, 0x05, 0x06}, MessageFault::midi1Length, 0, 2},
                      FaultCase{{0x90, 0x3C, 0xC0}, MessageFault::dataAbove127, 2}));

} // namespace
