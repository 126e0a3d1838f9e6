#pragma once

#include <cstddef>
#include <cstdint>

namespace gmpi {

// A 128-bit interface identifier in the memory layout of a Windows GUID:
// three little-endian integers, then eight bytes in order.
struct MpInterfaceId {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};

static_assert(sizeof(MpInterfaceId) == 16, "hosts pass identifiers as 16 raw bytes");
static_assert(offsetof(MpInterfaceId, data2) == 4 && offsetof(MpInterfaceId, data3) == 6 &&
                  offsetof(MpInterfaceId, data4) == 8,
              "identifier fields sit where a GUID has them");

// Field by field, first difference decides; equal only if all 16 bytes are.
constexpr bool operator==(const MpInterfaceId& a, const MpInterfaceId& b) noexcept {
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) {
        return false;
    }
    for (std::size_t i = 0; i < 8; ++i) {
        if (a.data4[i] != b.data4[i]) {
            return false;
        }
    }
    return true;
}

} // namespace gmpi
