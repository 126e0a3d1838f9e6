#pragma once

#include <cstddef>

// Counts global operator new on this thread while a guard is open, so a
// fuzz target can check that the processing path allocates nothing.
// Counted through the sanitizer allocator's hooks (fuzz builds only).
class AllocationGuard {
public:
    AllocationGuard();
    ~AllocationGuard();
    AllocationGuard(const AllocationGuard&) = delete;
    AllocationGuard& operator=(const AllocationGuard&) = delete;

    std::size_t allocations() const;

private:
    std::size_t start;
};
