#include "fuzz/allocation_guard.h"

#include <sanitizer/allocator_interface.h>

// The sanitizer's allocator reports every allocation, malloc and operator
// new alike, to a hook; nothing is replaced.
namespace {

thread_local std::size_t count = 0;
thread_local int open = 0;

void onAllocation(const volatile void*, std::size_t) {
    if (open > 0) {
        ++count;
    }
}

void onFree(const volatile void*) {}

const int installed = __sanitizer_install_malloc_and_free_hooks(onAllocation, onFree);

} // namespace

AllocationGuard::AllocationGuard() : start(count) {
    (void)installed;
    ++open;
}
AllocationGuard::~AllocationGuard() { --open; }
std::size_t AllocationGuard::allocations() const { return count - start; }
