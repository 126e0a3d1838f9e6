// Compiled into every Windows module file, whose C++ runtime is linked in:
// the runtime's guard of function-local statics takes a lock of the threads
// library that it never frees (784 bytes), so a host that loads and unloads
// the module would lose it at every unload. These guards, of the C++ ABI,
// keep their lock and its condition in static storage instead.
#include <windows.h>

#include <cstdint>

namespace {

SRWLOCK guardLock = SRWLOCK_INIT;
CONDITION_VARIABLE guardSettled = CONDITION_VARIABLE_INIT;

// The ABI's 64-bit guard: its first byte says the object is made; the
// second, ours, that a thread is making it.
struct Guard {
    std::uint8_t made;
    std::uint8_t making;
};

Guard& guardOf(std::uint64_t* word) { return *reinterpret_cast<Guard*>(word); }

} // namespace

extern "C" int __cxa_guard_acquire(std::uint64_t* word) {
    Guard& guard = guardOf(word);
    if (__atomic_load_n(&guard.made, __ATOMIC_ACQUIRE) != 0) {
        return 0;
    }
    AcquireSRWLockExclusive(&guardLock);
    while (guard.made == 0 && guard.making != 0) {
        SleepConditionVariableSRW(&guardSettled, &guardLock, INFINITE, 0);
    }
    const bool toMake = guard.made == 0;
    if (toMake) {
        guard.making = 1;
    }
    ReleaseSRWLockExclusive(&guardLock);
    return toMake ? 1 : 0;
}

extern "C" void __cxa_guard_release(std::uint64_t* word) {
    Guard& guard = guardOf(word);
    AcquireSRWLockExclusive(&guardLock);
    guard.making = 0;
    __atomic_store_n(&guard.made, std::uint8_t{1}, __ATOMIC_RELEASE);
    ReleaseSRWLockExclusive(&guardLock);
    WakeAllConditionVariable(&guardSettled);
}

// The initialiser threw: another thread may try.
extern "C" void __cxa_guard_abort(std::uint64_t* word) {
    Guard& guard = guardOf(word);
    AcquireSRWLockExclusive(&guardLock);
    guard.making = 0;
    ReleaseSRWLockExclusive(&guardLock);
    WakeAllConditionVariable(&guardSettled);
}
