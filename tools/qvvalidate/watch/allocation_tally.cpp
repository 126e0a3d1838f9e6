/*
 * Holds the process-wide counters that the watch's hooks report to and its readers query. Offences
 * are kept only between arm() and disarm(), while live blocks and random draws count all the time.
 * The state is atomic because hooks run on any thread and inside malloc or a lock function, where
 * allocating or locking could call back into them.
 */
#include "tools/qvvalidate/watch/allocation_tally.h"

#include <atomic>
#include <cstring>

#include "tools/qvvalidate/watch/allocation_watch.h"

namespace allocation_watch {

namespace {
std::atomic<bool> armed{false};
std::atomic<std::size_t> offenceCount{0};
std::atomic<const char*> firstFunction{nullptr};
std::atomic<std::size_t> firstSize{0};
std::atomic<std::int64_t> live{0};
std::atomic<std::uint64_t> draws{0};
// Odd, never zero, and never what a plugin's own memset would likely write:
// each run's pattern is the next of these.
constexpr std::uint8_t patterns[] = {0xA5, 0x5B, 0xC3, 0x3D, 0xE7, 0x69, 0x9F, 0x17};
std::atomic<unsigned> patternIndex{0};
} // namespace

void noteCall(const char* function, std::size_t size) {
    if (!armed.load(std::memory_order_relaxed)) {
        return;
    }
    // fetch_add returns the count before the addition, so only one caller sees 0 and records
    // itself, even when threads race.
    if (offenceCount.fetch_add(1, std::memory_order_relaxed) == 0) {
        firstSize.store(size, std::memory_order_relaxed);
        firstFunction.store(function, std::memory_order_relaxed);
    }
}

void countBlocks(std::int64_t change) { live.fetch_add(change, std::memory_order_relaxed); }

// Clears the last round's count before raising the flag; disarm() leaves the results to be read
// afterwards.
void arm() {
    offenceCount.store(0, std::memory_order_relaxed);
    firstFunction.store(nullptr, std::memory_order_relaxed);
    armed.store(true, std::memory_order_seq_cst);
}
void disarm() { armed.store(false, std::memory_order_seq_cst); }
std::size_t offences() { return offenceCount.load(std::memory_order_relaxed); }
Offence firstOffence() {
    return {firstFunction.load(std::memory_order_relaxed), firstSize.load(std::memory_order_relaxed)};
}
std::int64_t liveBlocks() { return live.load(std::memory_order_relaxed); }

void fillFresh(void* memory, std::size_t size) {
    if (memory != nullptr) {
        std::memset(memory, fillPattern(), size);
    }
}
void newFillPattern() { patternIndex.fetch_add(1, std::memory_order_relaxed); }
// The index only grows and the remainder wraps it: with eight patterns, index 8 uses entry 0
// again.
std::uint8_t fillPattern() { return patterns[patternIndex.load(std::memory_order_relaxed) % std::size(patterns)]; }

void noteRandomDraw() { draws.fetch_add(1, std::memory_order_relaxed); }
std::uint64_t randomDraws() { return draws.load(std::memory_order_relaxed); }

} // namespace allocation_watch
