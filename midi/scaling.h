#pragma once

#include <bit>
#include <cfloat>
#include <cstdint>

// Conversions between message fields and unit values (0.0 to 1.0). Every
// product and sum is single precision in the order written; the build
// forbids contraction into fused multiply-adds.
namespace gmpi::midi {

static_assert(FLT_EVAL_METHOD == 0, "single-precision arithmetic must not carry excess precision");

// Constants from their exact bit patterns: the nearest floats to the quotients named.
inline constexpr float oneOver127 = std::bit_cast<float>(0x3C010204u);
inline constexpr float oneOver65535 = std::bit_cast<float>(0x37800080u);
inline constexpr float oneOver16777215 = std::bit_cast<float>(0x33800001u);
inline constexpr float oneOver16382 = std::bit_cast<float>(0x38800400u);
inline constexpr float velocity7To16Factor = std::bit_cast<float>(0x44010183u); // 65535/127
inline constexpr float value7To30Factor = std::bit_cast<float>(0x4B010204u);    // 2^30/127
inline constexpr float twoTo30 = 1073741824.0f;
inline constexpr float velocityUnitTo16Factor = 65535.0f;

// A 30-bit value stretched to 32 bits, its two lowest bits repeated below.
constexpr std::uint32_t widen30To32(float scaled) noexcept {
    auto v = static_cast<std::uint32_t>(static_cast<std::int64_t>(scaled));
    if (v > 0x3FFFFFFFu) {
        v = 0x3FFFFFFFu;
    }
    return (v << 2) | (v & 3u);
}

// x in [0, 4): 0.5 gives 0x80000000, 1.0 and above 0xFFFFFFFF.
constexpr std::uint32_t unitTo32(float x) noexcept { return widen30To32(x * twoTo30); }

constexpr float velocity16ToUnit(std::uint16_t velocity) noexcept {
    return static_cast<float>(velocity) * oneOver65535;
}

// Only the upper 24 bits of a controller value are read.
constexpr float controller32ToUnit(std::uint32_t value) noexcept {
    return static_cast<float>(value >> 8) * oneOver16777215;
}

constexpr std::uint16_t unitToVelocity16(float unit) noexcept {
    return static_cast<std::uint16_t>(static_cast<std::int32_t>(unit * velocityUnitTo16Factor));
}

// MIDI 1.0 data bytes (all eight bits taken, as they arrive).

constexpr std::uint16_t velocity7To16(std::uint8_t d) noexcept {
    return static_cast<std::uint16_t>(static_cast<std::int32_t>(static_cast<float>(d) * velocity7To16Factor));
}

// Poly and channel pressure; equals the control change value of the same byte.
constexpr std::uint32_t value7To32(std::uint8_t d) noexcept {
    return widen30To32(static_cast<float>(d) * value7To30Factor);
}

constexpr float controller7ToUnit(std::uint8_t d) noexcept { return static_cast<float>(d) * oneOver127; }

// 8192 is the centre; both 0 and 1 give 0, 16383 gives 0xFFFFFFFF.
constexpr std::uint32_t pitchBend14To32(std::uint16_t p) noexcept {
    const float product = static_cast<float>(static_cast<std::int32_t>(p) - 8192) * oneOver16382;
    float x = product + 0.5f;
    if (!(x > 0.0f)) {
        x = 0.0f;
    }
    return unitTo32(x);
}

// MIDI 2.0's min-centre-max upscaling: shift up, then repeat the low bits below.
constexpr std::uint32_t scaleUpBits(std::uint32_t value, std::uint8_t sourceBits,
                                    std::uint8_t destinationBits) noexcept {
    const unsigned shift = destinationBits - sourceBits;
    std::uint32_t result = value << shift;
    const std::uint32_t centre = 1u << (sourceBits - 1);
    if (value <= centre) {
        return result;
    }
    const unsigned repeatBits = sourceBits - 1u;
    std::uint32_t repeat = value & ((1u << repeatBits) - 1u);
    if (shift > repeatBits) {
        repeat <<= shift - repeatBits;
    } else {
        repeat >>= repeatBits - shift;
    }
    while (repeat != 0) {
        result |= repeat;
        repeat >>= repeatBits;
    }
    return result;
}

} // namespace gmpi::midi
