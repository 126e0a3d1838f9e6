#include "tools/qvvalidate/watch/allocation_tally.h"

#include <atomic>
#include <cstring>

#include "tools/qvvalidate/watch/allocation_watch.h"

namespace allocation_watch {

namespace {
// Each thread is armed for its own calls: a call the module's own thread
// makes meanwhile is not the calling thread's, and players on several
// threads at once each see their own.
struct ThreadWatch {
    bool armed = false;
    std::size_t offences = 0;
    Offence first;
};
thread_local ThreadWatch mine;
std::atomic<int> armedThreads{0};
std::atomic<std::size_t> otherCalls{0};
std::atomic<std::int64_t> live{0};
std::atomic<std::uint64_t> draws{0};
// Odd, never zero, and never what a plugin's own memset would likely write:
// each run's pattern is the next of these.
constexpr std::uint8_t patterns[] = {0xA5, 0x5B, 0xC3, 0x3D, 0xE7, 0x69, 0x9F, 0x17};
std::atomic<unsigned> patternIndex{0};
} // namespace

void noteCall(const char* function, std::size_t size) {
    if (armedThreads.load(std::memory_order_relaxed) == 0) {
        return; // before the thread-local is touched: most calls come here
    }
    if (!mine.armed) {
        otherCalls.fetch_add(1, std::memory_order_relaxed);
    } else if (mine.offences++ == 0) {
        mine.first = {function, size};
    }
}

void countBlocks(std::int64_t change) { live.fetch_add(change, std::memory_order_relaxed); }

void arm() {
    mine = {.armed = true, .offences = 0, .first = {}};
    armedThreads.fetch_add(1, std::memory_order_seq_cst);
}
void disarm() {
    if (mine.armed) {
        mine.armed = false;
        armedThreads.fetch_sub(1, std::memory_order_seq_cst);
    }
}
std::size_t offences() { return mine.offences; }
Offence firstOffence() { return mine.first; }
std::size_t otherThreadsCalls() { return otherCalls.load(std::memory_order_relaxed); }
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
