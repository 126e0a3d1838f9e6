/*
 * Pins down the numeric conversions between 7-bit, 14-bit, 16-bit, 32-bit and unit-range float
 * values. Rows of literals fix chosen results, and loops over whole input ranges fix properties
 * such as order, round trips and where the middle lies. Many comparisons are exact on purpose, so
 * a change of rounding or of the order of operations shows up as a failure.
 */
#include "midi/scaling.h"

#include <gtest/gtest.h>

namespace {

using namespace gmpi::midi;

// The quotients are formed in double and then rounded once to float, apart from the first, which a
// single float division already rounds to the nearest value.
TEST(ScalingTest, ConstantsAreTheNearestFloatsToTheirQuotients) {
    EXPECT_EQ(oneOver127, 1.0f / 127.0f);
    EXPECT_EQ(oneOver65535, static_cast<float>(1.0 / 65535.0));
    EXPECT_EQ(oneOver16777215, static_cast<float>(1.0 / 16777215.0));
    EXPECT_EQ(oneOver16382, static_cast<float>(1.0 / 16382.0));
    EXPECT_EQ(velocity7To16Factor, static_cast<float>(65535.0 / 127.0));
    EXPECT_EQ(value7To30Factor, static_cast<float>(1073741824.0 / 127.0));
}

// The top needs care because 1.0 times 2 to the 32nd does not fit in 32 bits. It must give the
// largest value, and inputs above 1 must stop there too.
TEST(UnitTo32Test, EndsAndMiddleAreExact) {
    EXPECT_EQ(unitTo32(0.0f), 0x00000000u);
    EXPECT_EQ(unitTo32(0.5f), 0x80000000u);
    EXPECT_EQ(unitTo32(1.0f), 0xFFFFFFFFu); // not 0 and not 0xFFFFFFFC
    EXPECT_EQ(unitTo32(1.5f), 0xFFFFFFFFu);
    EXPECT_EQ(unitTo32(3.99f), 0xFFFFFFFFu);
}

// The velocity and the 32-bit value are scaled separately and do not share their upper bits: 100
// gives 0xC992 for one and 0xC9932600 for the other.
struct SevenBitRow {
    std::uint8_t input;
    std::uint16_t velocity;
    std::uint32_t value32;
};

// The telling values of the 7-bit scalings.
constexpr SevenBitRow sevenBitRows[] = {
    {0, 0x0000, 0x00000000},  {1, 0x0204, 0x02040810},   {63, 0x7EFD, 0x7EFDFC00},
    {64, 0x8101, 0x81020400}, {100, 0xC992, 0xC9932600}, {127, 0xFFFF, 0xFFFFFFFF},
};

// Velocity results are cut, not rounded: 64 times 65535/127 is about 33025.5 and gives 0x8101,
// which is 33025.
TEST(SevenBitScalingTest, TellingValues) {
    for (const SevenBitRow& row : sevenBitRows) {
        SCOPED_TRACE(static_cast<int>(row.input));
        EXPECT_EQ(velocity7To16(row.input), row.velocity);
        EXPECT_EQ(value7To32(row.input), row.value32);
        EXPECT_EQ(unitTo32(controller7ToUnit(row.input)), row.value32); // control change
    }
}

// The value is reached directly on one side and through a float on the other, and the two must
// agree to the last bit.
TEST(SevenBitScalingTest, PressureEqualsControlChangeForEveryDataByte) {
    for (int d = 0; d < 128; ++d) {
        const auto byte = static_cast<std::uint8_t>(d);
        EXPECT_EQ(value7To32(byte), unitTo32(controller7ToUnit(byte))) << "d = " << d;
    }
}

// Multiplying by the rounded reciprocal and dividing by 127 are not interchangeable. The count of
// 8 records how many data bytes would change if one replaced the other.
TEST(SevenBitScalingTest, DividingBy127InsteadWouldDifferForEightBytes) {
    int differ = 0;
    for (int d = 0; d < 128; ++d) {
        if (unitTo32(static_cast<float>(d) * oneOver127) != unitTo32(static_cast<float>(d) / 127.0f)) {
            ++differ;
        }
    }
    EXPECT_EQ(differ, 8);
}

// Two scalings of the same 14-bit input. Pitch bend maps both 0 and 1 to 0, which puts 8192
// exactly at the centre; data entry keeps each input distinct.
struct FourteenBitRow {
    std::uint16_t input;
    std::uint32_t pitchBend;
    std::uint32_t dataEntry;
};

// Data entry shifts left by 18 and, above 8192, fills the freed bits by repeating the low 13 bits.
// For 8193 that is 0x80040000 plus 1 shifted left by 5, giving 0x80040020. Without the fill, 16383
// would not reach 0xFFFFFFFF.
constexpr FourteenBitRow fourteenBitRows[] = {
    {0, 0x00000000, 0x00000000},     {1, 0x00000000, 0x00040000},     {2, 0x00040000, 0x00080000},
    {256, 0x03FC2000, 0x04000000},   {4096, 0x3FFE0000, 0x40000000},  {8191, 0x7FFC0000, 0x7FFC0000},
    {8192, 0x80000000, 0x80000000},  {8193, 0x80040000, 0x80040020},  {12000, 0xBB81DC00, 0xBB81DC0E},
    {12288, 0xC0020000, 0xC0020010}, {16382, 0xFFFC0000, 0xFFFBFFDF}, {16383, 0xFFFFFFFF, 0xFFFFFFFF},
};

TEST(FourteenBitScalingTest, TellingValues) {
    for (const FourteenBitRow& row : fourteenBitRows) {
        SCOPED_TRACE(row.input);
        EXPECT_EQ(pitchBend14To32(row.input), row.pitchBend);
        EXPECT_EQ(scaleUpBits(row.input, 14, 32), row.dataEntry);
    }
}

TEST(FourteenBitScalingTest, DataEntryIsMonotonicAndKeepsItsSourceBits) {
    std::uint32_t previous = 0;
    for (std::uint32_t v = 0; v < 16384; ++v) {
        const std::uint32_t scaled = scaleUpBits(v, 14, 32);
        // The top 14 bits must still be the input, so the fill below them may not carry upwards.
        EXPECT_EQ(scaled >> 18, v) << v;
        if (v > 0) {
            EXPECT_GT(scaled, previous) << v;
        }
        previous = scaled;
    }
}

// Of the 65536 velocities, 512 come back one lower after passing through a float, 257 as 256 for
// example. The others must come back exactly.
TEST(VelocityRoundTripTest, ReadAndWrittenBackAsTheConventionSays) {
    int oneLower = 0;
    for (std::uint32_t v = 0; v <= 0xFFFF; ++v) {
        const auto velocity = static_cast<std::uint16_t>(v);
        const std::uint16_t back = unitToVelocity16(velocity16ToUnit(velocity));
        // The subtraction is done in int, so velocity 0 gives -1 here, which no result can equal.
        if (back == velocity - 1) {
            ++oneLower;
        } else {
            EXPECT_EQ(back, velocity) << v;
        }
    }
    EXPECT_EQ(oneLower, 512);
    EXPECT_EQ(velocity16ToUnit(0xFFFF), 1.0f);
    EXPECT_EQ(unitToVelocity16(velocity16ToUnit(0xFFFF)), 0xFFFF);
    EXPECT_EQ(unitToVelocity16(velocity16ToUnit(257)), 256);
    EXPECT_EQ(unitToVelocity16(velocity16ToUnit(0x8000)), 0x8000);
}

// The velocities that come from MIDI 1.0 must not be among those that lose one on the way.
TEST(VelocityRoundTripTest, EveryConvertedMidi1VelocityComesOutUnchanged) {
    for (int d = 0; d < 128; ++d) {
        const std::uint16_t velocity = velocity7To16(static_cast<std::uint8_t>(d));
        EXPECT_EQ(unitToVelocity16(velocity16ToUnit(velocity)), velocity) << d;
    }
}

// The upper 24 bits are divided by 16777215, so full scale is exactly 1. The middle, 0x800000,
// lands just above one half and 0x7FFFFF just below it.
TEST(ControllerReadTest, UpperTwentyFourBitsToUnit) {
    EXPECT_EQ(controller32ToUnit(0xFFFFFFFF), 1.0f);
    EXPECT_EQ(controller32ToUnit(0x80000000), 0.50000006f);
    EXPECT_EQ(controller32ToUnit(0xCCCCCD00), std::bit_cast<float>(0x3F4CCCCFu)); // 0.8000001...
    EXPECT_GT(controller32ToUnit(0xCCCCCD00), 0.5f);
    EXPECT_GT(controller32ToUnit(0x80000000), 0.5f);
    EXPECT_FALSE(controller32ToUnit(0x7FFFFFFF) > 0.5f);
    EXPECT_EQ(controller32ToUnit(0x000000FF), 0.0f); // byte 7 is not read
}

// A test for more than 0.5 must therefore split the range at 0x80000000, as a pedal switch would
// need.
TEST(ControllerReadTest, AboveOneHalfExactlyFromMidScale) {
    // Every upper-24-bit value, stepped over the whole range.
    for (std::uint32_t upper = 0; upper < (1u << 24); upper += 1) {
        const std::uint32_t value = upper << 8;
        // ASSERT stops at the first mismatch; with over sixteen million steps, EXPECT could flood
        // the output.
        ASSERT_EQ(controller32ToUnit(value) > 0.5f, value >= 0x80000000u) << std::hex << value;
    }
}

} // namespace
