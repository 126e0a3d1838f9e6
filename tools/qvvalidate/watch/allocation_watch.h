#pragma once

#include <cstddef>
#include <cstdint>

// Watches the calls a real-time thread must not make (allocation, free,
// locks, sleeps) while armed, and the bytes the heap holds. On Linux the
// program interposes the C library's and the C++ runtime's functions; on
// Windows it patches the module's own import table. Nothing here allocates.
namespace allocation_watch {

struct Offence {
    const char* function = nullptr; // null: none yet
    std::size_t size = 0;           // bytes asked for, for an allocation
};

// False in builds that cannot watch (under a sanitizer, which owns malloc).
bool available();
// Windows: patches the imports of the loaded module; elsewhere nothing.
void watchModule(void* moduleHandle);

void arm();
void disarm();
// Calls seen while armed since the last arm(), and the first of them.
std::size_t offences();
Offence firstOffence();

// Blocks allocated and not yet freed: the whole program's on Linux, the
// module's own on Windows (whose C runtime may not be the program's, so
// blocks are counted rather than measured).
std::int64_t liveBlocks();

// Arms for its scope.
class Armed {
public:
    Armed() { arm(); }
    ~Armed() { disarm(); }
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;
};

} // namespace allocation_watch
