#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "module/host_event.h"

// Pointed-at event data moved to the very end of a page of its own, with a
// page behind it that no one may touch: a plugin that reads one byte past
// what a record says it points to (three bytes of a two-byte program
// change) faults there, valgrind or no valgrind.
class GuardedBytes {
public:
    GuardedBytes() = default;
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    ~GuardedBytes();

    // Points every record with data of at most a page at a guarded copy of it.
    void guard(const HostEvent* first);

private:
    std::uint8_t* slot(std::size_t index);

    std::vector<std::uint8_t*> slots; // each a page and its guard page
    std::size_t page = 0;
};
