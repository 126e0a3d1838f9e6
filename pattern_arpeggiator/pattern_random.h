#pragma once

#include <cstdint>

// The module's own generator (SplitMix64): every random choice comes from
// it, never from the C library, so the same input gives the same output on
// every run and on every system. It starts from its seed at creation and at
// Reset: the fixed one, moved by a variation (the Seed pin; 0 keeps it).
class PatternRandom {
public:
    void reseed() noexcept { state = seed + static_cast<std::uint64_t>(variation) * variationStep; }
    // Another variation, from now on.
    void vary(int to) noexcept {
        variation = to;
        reseed();
    }

    std::uint32_t next() noexcept {
        state += increment;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
    }

    // 0 to n - 1, for n at least 1: the high bits by multiplication, the same
    // on every system.
    int below(int n) noexcept {
        return static_cast<int>((static_cast<std::uint64_t>(next()) * static_cast<std::uint32_t>(n)) >> 32);
    }

    bool coin() noexcept { return (next() >> 31) != 0; }

private:
    static constexpr std::uint64_t seed = 0x5145'5041'5454'4552u; // fixed: renders repeat
    static constexpr std::uint64_t increment = 0x9E3779B97F4A7C15u;
    static constexpr std::uint64_t variationStep = 0xD1B54A32D192ED03u; // odd: every variation its own stream
    int variation = 0;
    std::uint64_t state = seed;
};
