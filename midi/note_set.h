#pragma once

#include <bit>
#include <cstdint>

namespace gmpi::midi {

// A set of the 128 MIDI note numbers, with the circular scans the
// arpeggio steps by. Scans are word-wide bit operations, not loops over notes.
class NoteSet {
public:
    constexpr bool test(int note) const noexcept { return (word(note) >> (note & 63)) & 1u; }
    constexpr void set(int note) noexcept { word(note) |= bit(note); }
    constexpr void clear(int note) noexcept { word(note) &= ~bit(note); }
    constexpr void clearAll() noexcept { low = high = 0; }
    constexpr bool empty() const noexcept { return (low | high) == 0; }
    // Keeps only the notes that are also in other.
    constexpr void keepOnly(const NoteSet& other) noexcept {
        low &= other.low;
        high &= other.high;
    }

    // The nearest note above s, passing from 127 to 0; s itself when no other note is set.
    constexpr int scanUp(int s) const noexcept {
        if (const int above = firstFrom(s + 1); above >= 0) {
            return above;
        }
        const int lowest = firstFrom(0);
        return (lowest >= 0 && lowest < s) ? lowest : s;
    }

    // The nearest note below s, passing from 0 to 127; s itself when no other note is set.
    constexpr int scanDown(int s) const noexcept {
        if (const int below = lastBelow(s); below >= 0) {
            return below;
        }
        const int highest = lastBelow(128);
        return highest > s ? highest : s;
    }

    constexpr int count() const noexcept { return std::popcount(low) + std::popcount(high); }

    // Calls f(note) for every note of the set, lowest first.
    template <typename F>
    constexpr void forEach(F&& f) const {
        for (std::uint64_t m = low; m != 0; m &= m - 1) {
            f(std::countr_zero(m));
        }
        for (std::uint64_t m = high; m != 0; m &= m - 1) {
            f(64 + std::countr_zero(m));
        }
    }

    constexpr bool operator==(const NoteSet&) const = default;

private:
    static constexpr std::uint64_t bit(int note) noexcept { return std::uint64_t{1} << (note & 63); }
    constexpr std::uint64_t& word(int note) noexcept { return note < 64 ? low : high; }
    constexpr std::uint64_t word(int note) const noexcept { return note < 64 ? low : high; }
    static constexpr std::uint64_t belowMask(int k) noexcept { // bits 0 .. k-1, k in 0..64
        return k >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << k) - 1;
    }

    // Lowest set note >= from (from in 0..128), or -1.
    constexpr int firstFrom(int from) const noexcept {
        if (from < 64) {
            if (const std::uint64_t m = low & ~belowMask(from)) {
                return std::countr_zero(m);
            }
            return high != 0 ? 64 + std::countr_zero(high) : -1;
        }
        if (from < 128) {
            if (const std::uint64_t m = high & ~belowMask(from - 64)) {
                return 64 + std::countr_zero(m);
            }
        }
        return -1;
    }

    // Highest set note < below (below in 0..128), or -1.
    constexpr int lastBelow(int below) const noexcept {
        if (below > 64) {
            if (const std::uint64_t m = high & belowMask(below - 64)) {
                return 127 - std::countl_zero(m);
            }
            return low != 0 ? 63 - std::countl_zero(low) : -1;
        }
        if (const std::uint64_t m = low & belowMask(below)) {
            return 63 - std::countl_zero(m);
        }
        return -1;
    }

    std::uint64_t low = 0;  // notes 0 to 63
    std::uint64_t high = 0; // notes 64 to 127
};

} // namespace gmpi::midi
