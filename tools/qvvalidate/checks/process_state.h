#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What a module shares with every other in its host's process, and must
// leave as it found it: the calling thread's floating-point mode, the C
// locale, the signal handlers (Windows: and the unhandled-exception filter)
// and the working directory.
struct ProcessState {
    std::uint32_t mxcsr = 0;      // SSE: flush-to-zero, denormals-are-zero, rounding, masks
    std::uint16_t x87Control = 0; // x87: precision, rounding, masks
    std::string locale;           // setlocale(LC_ALL, nullptr)
    std::string workingDirectory;
    std::vector<std::uintptr_t> handlers; // one per watched signal, then the filter on Windows

    static ProcessState now();
};

// What changed from `before` to `after`, in words ("flush-to-zero turned
// on; the locale changed from \"C\" to \"C.UTF-8\""); empty: nothing.
std::string changes(const ProcessState& before, const ProcessState& after);

// A thread of the process, with the name it was given (Linux; empty elsewhere).
struct ThreadInfo {
    std::uint64_t id;
    std::string name;
};
// The process's threads now; none where they cannot be listed.
std::optional<std::vector<ThreadInfo>> threadsNow();
// Those of `after` that were not in `before`.
std::vector<ThreadInfo> startedSince(const std::vector<ThreadInfo>& before, const std::vector<ThreadInfo>& after);
// Open file descriptors (Windows: handles) of the process; -1 where they cannot be counted.
int openHandles();
