// qvhost play with the process's allocations counted on the JACK thread
// while each period runs; prints the count when it ends.
#include <atomic>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/counting_allocator.h"
#include "tools/qvhost/arguments.h"
#include "tools/qvhost/play/jack_player.h"
#include "tools/qvhost/play/play_command.h"

namespace {

std::atomic<std::size_t> periodAllocations{0};
std::atomic<std::size_t> periods{0};
thread_local std::optional<AllocationCounter> counter;

void countPeriod(bool begins) {
    if (begins) {
        counter.emplace();
        return;
    }
    if (counter) {
        periodAllocations += counter->allocations();
        counter.reset();
        ++periods;
    }
}

} // namespace

int main(int argc, char** argv) {
    JackPlayer::periodHook = countPeriod;
    try {
        // Called as qvhost is: "play MODULE options".
        playCommand(parseArguments({argv + 1, argv + argc}).play);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "qvhost: %s\n", error.what());
        return 1;
    }
    std::printf("%zu allocations in %zu periods\n", periodAllocations.load(), periods.load());
    return 0;
}
