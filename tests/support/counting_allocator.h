#pragma once

#include <cstddef>

// Counts calls of the global operator new on this thread while a scope is
// open. Linking this file replaces operator new and delete for the program.
class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    std::size_t allocations() const;

private:
    std::size_t startCount;
};
