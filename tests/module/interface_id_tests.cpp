/*
 * Checks that interface identifiers lie in memory as GUID bytes and that equality takes in all 16
 * of them.
 */
#include "module/interface_id.h"

#include <cstring>

#include <gtest/gtest.h>

#include "module/identifier_values.h"

namespace {

using gmpi::MpInterfaceId;

TEST(InterfaceIdTest, StoredInGuidByteOrder) {
    const unsigned char expected[16] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0,
                                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
    EXPECT_EQ(std::memcmp(&gmpi::MP_IID_UNKNOWN, expected, 16), 0);

    // The leading fields are stored lowest byte first, so 7E FC 0D 2B is 0x2B0DFC7E; the last
    // eight bytes stand in written order.
    const unsigned char plugin[16] = {0x7E, 0xFC, 0x0D, 0x2B, 0x39, 0xA5, 0xCD, 0x49,
                                      0xB7, 0x2D, 0x32, 0xFF, 0x9D, 0xF0, 0xD9, 0xE4};
    EXPECT_EQ(std::memcmp(&gmpi::MP_IID_PLUGIN, plugin, 16), 0);
}

TEST(InterfaceIdTest, EqualOnlyWhenEveryByteIsEqual) {
    const MpInterfaceId base = gmpi::MP_IID_PLUGIN2;
    EXPECT_TRUE(base == gmpi::MP_IID_PLUGIN2);
    // Tries all 128 identifiers that differ from the base in a single bit.
    for (int byte = 0; byte < 16; ++byte) {
        for (unsigned bit = 0; bit < 8; ++bit) {
            MpInterfaceId other = base;
            reinterpret_cast<unsigned char*>(&other)[byte] ^= static_cast<unsigned char>(1u << bit);
            EXPECT_FALSE(other == base) << "byte " << byte << " bit " << bit;
        }
    }
}

// The two differ only in where C0 stands: byte 8 in COM's, byte 7 in ours.
TEST(InterfaceIdTest, ComObjectModelBaseIsNotOurBase) {
    const MpInterfaceId comBase{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    EXPECT_FALSE(comBase == gmpi::MP_IID_UNKNOWN);
}

} // namespace
