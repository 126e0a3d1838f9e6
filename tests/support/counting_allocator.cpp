/*
 * Sends the replaced operator new forms through one malloc-based function that counts per thread
 * while a scope is open. A counter reports the difference from the count at its construction, so
 * nested scopes each see their own total.
 */
#include "tests/support/counting_allocator.h"

#include <cstdlib>
#include <new>

namespace {

thread_local std::size_t allocationCount = 0;
thread_local int openScopes = 0;

void* allocate(std::size_t size) {
    if (openScopes > 0) {
        ++allocationCount;
    }
    // malloc(0) may return null, which would look like exhausted memory; operator new must return
    // a real pointer even for size 0.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

} // namespace

AllocationCounter::AllocationCounter() : startCount(allocationCount) { ++openScopes; }

AllocationCounter::~AllocationCounter() { --openScopes; }

std::size_t AllocationCounter::allocations() const { return allocationCount - startCount; }

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // The nothrow form must report failure as null, so the exception ends here.
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
