/*
 * Tests the buffer that collects a plugin's outputs during a block. Its limits on records and on
 * bytes are set at construction. An output that breaks either limit is dropped and counted, and no
 * memory is allocated on the way.
 */
#include "host/output_buffer.h"

#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/counting_allocator.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const OutputBuffer::Output& output) { return {output.bytes.begin(), output.bytes.end()}; }

static_assert(noexcept(std::declval<OutputBuffer&>().push(0, 0, 0, nullptr)),
              "the host takes outputs inside the plugin's noexcept processBlock");

TEST(OutputBufferTest, KeepsOutputsInOrderWithTheirBytes) {
    OutputBuffer buffer(4, 32);
    const std::array<std::uint8_t, 8> note = {0x40, 0x90, 60, 0, 0xC9, 0x92, 0, 0};
    const std::int32_t value = 7;
    EXPECT_TRUE(buffer.push(3, 5, 8, note.data()));
    EXPECT_TRUE(buffer.push(9, 1, 4, &value));
    ASSERT_EQ(buffer.size(), 2u);
    EXPECT_EQ(buffer[0].timestamp, 3);
    EXPECT_EQ(buffer[0].pinId, 5);
    EXPECT_EQ(bytesOf(buffer[0]), Bytes(note.begin(), note.end()));
    EXPECT_EQ(buffer[1].timestamp, 9);
    // The four bytes are those of the integer 7 in memory, lowest first, as on a little-endian
    // machine.
    EXPECT_EQ(bytesOf(buffer[1]), (Bytes{7, 0, 0, 0}));
}

TEST(OutputBufferTest, TakesNothingFromANegativeSizeOrNullBytes) {
    OutputBuffer buffer(4, 32);
    const std::uint8_t byte = 1;
    // An output without usable bytes is still taken: it keeps its record with empty bytes and does
    // not count as dropped.
    EXPECT_TRUE(buffer.push(0, 5, -3, &byte));
    EXPECT_TRUE(buffer.push(1, 5, 8, nullptr));
    ASSERT_EQ(buffer.size(), 2u);
    EXPECT_TRUE(buffer[0].bytes.empty());
    EXPECT_TRUE(buffer[1].bytes.empty());
    EXPECT_EQ(buffer.dropped(), 0u);
}

struct OverflowCase {
    const char* name;
    std::size_t maxOutputs;
    std::size_t maxBytes;
    std::size_t kept; // of ten 8-byte outputs
};

class OutputBufferOverflowTest : public ::testing::TestWithParam<OverflowCase> {};

TEST_P(OutputBufferOverflowTest, DropsAndCountsWhatDoesNotFitWithoutAllocating) {
    const OverflowCase& c = GetParam();
    OutputBuffer buffer(c.maxOutputs, c.maxBytes);
    const std::array<std::uint8_t, 8> message{};
    AllocationCounter counter;
    // Two rounds show that clearing makes room for the same number again but leaves the count of
    // drops standing. With 3 kept, 2 * (10 - 3) gives 14.
    for (int block = 0; block < 2; ++block) {
        buffer.clear();
        for (int i = 0; i < 10; ++i) {
            buffer.push(i, 5, 8, message.data());
        }
        EXPECT_EQ(buffer.size(), c.kept);
    }
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(buffer.dropped(), 2 * (10 - c.kept)); // counted over both blocks
}

// Either limit can be the one that bites. 28 bytes hold three outputs of 8, which is 24, and the 4
// left over are too few for a fourth.
INSTANTIATE_TEST_SUITE_P(Limits, OutputBufferOverflowTest,
                         ::testing::Values(OverflowCase{"RoomForAll", 10, 80, 10},
                                           OverflowCase{"TooFewRecords", 4, 80, 4},
                                           OverflowCase{"TooFewBytes", 10, 28, 3}, OverflowCase{"NoRoom", 0, 0, 0}),
                         [](const auto& info) { return info.param.name; });

} // namespace
