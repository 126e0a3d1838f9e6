#pragma once

#include <cstdint>

// The module's own generator (SplitMix64): every random choice comes from
// it, never from the C library, so the same input gives the same output on
// every run and on every system. It starts from one seed at creation and at
// Reset.
class PatternRandom {
public:
    void reseed() noexcept { state = seed; }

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
    std::uint64_t state = seed;
};
