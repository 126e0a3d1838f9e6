#pragma once

#include <cstddef>
#include <cstdint>

// Watches the calls a real-time thread must not make (allocation, free,
// locks, sleeps) while armed, and the bytes the heap holds; fills fresh
// heap blocks with a pattern, and counts random numbers drawn. On Linux the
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

// For the calling thread alone: the calls of other threads meanwhile (the
// module's own) are counted apart, and are none of its offences.
void arm();
void disarm();
// The calling thread's calls seen while it was armed since its last arm(),
// and the first of them.
std::size_t offences();
Offence firstOffence();
// Calls so far of threads that were not armed while another was.
std::size_t otherThreadsCalls();

// Blocks allocated and not yet freed: the whole program's on Linux, the
// module's own on Windows (whose C runtime may not be the program's, so
// blocks are counted rather than measured).
std::int64_t liveBlocks();

// Fresh blocks from malloc, operator new and their kin are filled with a
// byte other than the last run's from here on, so that a plugin that reads
// state it never set gives another output in another run (calloc still
// zeroes).
void newFillPattern();
std::uint8_t fillPattern();

// Calls seen so far to the C library's random number functions (rand,
// random, the rand48 family, getrandom, arc4random; Windows: rand, rand_s
// and the system's generators), armed or not. A generator that never asks
// the system (std::random_device on a processor's own instruction) is not seen.
std::uint64_t randomDraws();

// Arms for its scope.
class Armed {
public:
    Armed() { arm(); }
    ~Armed() { disarm(); }
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;
};

} // namespace allocation_watch
