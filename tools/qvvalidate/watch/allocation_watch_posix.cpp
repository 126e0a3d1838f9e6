// Interposes the allocation, lock, sleep and I/O functions for the whole program:
// the module, loaded later, binds to these (the executable exports them
// through its dynamic list). Each forwards to the C library's own.
#include "tools/qvvalidate/watch/allocation_watch.h"
#include "tools/qvvalidate/watch/allocation_tally.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* memory);
}

namespace {

// Inside operator new its malloc is not a second offence.
thread_local int insideNew = 0;

void offend(const char* function, std::size_t size = 0) {
    if (insideNew == 0) {
        allocation_watch::noteCall(function, size);
    }
}

void* counted(void* memory) {
    if (memory != nullptr) {
        allocation_watch::countBlocks(1);
    }
    return memory;
}

void uncount(void* memory) {
    if (memory != nullptr) {
        allocation_watch::countBlocks(-1);
    }
}

template <typename Function>
Function next(const char* name) {
    void* symbol = dlsym(RTLD_NEXT, name);
    Function function = nullptr;
    std::memcpy(&function, &symbol, sizeof function);
    return function;
}

using Write = ssize_t (*)(int, const void*, std::size_t);
using Read = ssize_t (*)(int, void*, std::size_t);
using Open = int (*)(const char*, int, ...);
using Fopen = FILE* (*)(const char*, const char*);
using Fwrite = std::size_t (*)(const void*, std::size_t, std::size_t, FILE*);
using Fputs = int (*)(const char*, FILE*);
using Puts = int (*)(const char*);
using Fputc = int (*)(int, FILE*);
using Fflush = int (*)(FILE*);
using Vfprintf = int (*)(FILE*, const char*, va_list);
using MutexLock = int (*)(pthread_mutex_t*);
using RwLock = int (*)(pthread_rwlock_t*);
using CondWait = int (*)(pthread_cond_t*, pthread_mutex_t*);
using SemWait = int (*)(sem_t*);
using Nanosleep = int (*)(const timespec*, timespec*);
using ClockNanosleep = int (*)(clockid_t, int, const timespec*, timespec*);
using Usleep = int (*)(useconds_t);
using Sleep = unsigned (*)(unsigned);

// Looked up before main, so that no lookup happens on a watched thread.
struct Originals {
    MutexLock mutexLock = next<MutexLock>("pthread_mutex_lock");
    RwLock readLock = next<RwLock>("pthread_rwlock_rdlock");
    RwLock writeLock = next<RwLock>("pthread_rwlock_wrlock");
    CondWait condWait = next<CondWait>("pthread_cond_wait");
    SemWait semWait = next<SemWait>("sem_wait");
    Nanosleep nanosleep = next<Nanosleep>("nanosleep");
    ClockNanosleep clockNanosleep = next<ClockNanosleep>("clock_nanosleep");
    Usleep usleep = next<Usleep>("usleep");
    Sleep sleep = next<Sleep>("sleep");
    Write write = next<Write>("write");
    Read read = next<Read>("read");
    Open open = next<Open>("open");
    Fopen fopen = next<Fopen>("fopen");
    Fwrite fwrite = next<Fwrite>("fwrite");
    Fputs fputs = next<Fputs>("fputs");
    Puts puts = next<Puts>("puts");
    Fputc fputc = next<Fputc>("fputc");
    Fflush fflush = next<Fflush>("fflush");
    Vfprintf vfprintf = next<Vfprintf>("vfprintf");
};
Originals& originals() {
    static Originals functions;
    return functions;
}
[[maybe_unused]] const Originals& resolvedEarly = originals();

void* allocateForNew(std::size_t size, const char* function) {
    offend(function, size);
    ++insideNew;
    void* memory = std::malloc(size == 0 ? 1 : size);
    --insideNew;
    return memory;
}

} // namespace

namespace allocation_watch {

bool available() { return true; }
void watchModule(void*) {}

} // namespace allocation_watch

extern "C" {

void* malloc(std::size_t size) {
    offend("malloc", size);
    return counted(__libc_malloc(size));
}
void* calloc(std::size_t count, std::size_t size) {
    offend("calloc", count * size);
    return counted(__libc_calloc(count, size));
}
void* realloc(void* memory, std::size_t size) {
    offend("realloc", size);
    void* moved = __libc_realloc(memory, size);
    if (memory == nullptr) {
        counted(moved);
    } else if (moved == nullptr && size == 0) {
        uncount(memory); // realloc to nothing frees
    }
    return moved;
}
void free(void* memory) {
    if (memory != nullptr) {
        offend("free");
    }
    uncount(memory);
    __libc_free(memory);
}
void* memalign(std::size_t alignment, std::size_t size) {
    offend("memalign", size);
    return counted(__libc_memalign(alignment, size));
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    offend("aligned_alloc", size);
    return counted(__libc_memalign(alignment, size));
}
int posix_memalign(void** memory, std::size_t alignment, std::size_t size) {
    offend("posix_memalign", size);
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    void* aligned = counted(__libc_memalign(alignment, size));
    if (aligned == nullptr) {
        return ENOMEM;
    }
    *memory = aligned;
    return 0;
}

int pthread_mutex_lock(pthread_mutex_t* mutex) {
    offend("pthread_mutex_lock");
    return originals().mutexLock(mutex);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* lock) {
    offend("pthread_rwlock_rdlock");
    return originals().readLock(lock);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* lock) {
    offend("pthread_rwlock_wrlock");
    return originals().writeLock(lock);
}
int pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t* mutex) {
    offend("pthread_cond_wait");
    return originals().condWait(condition, mutex);
}
int sem_wait(sem_t* semaphore) {
    offend("sem_wait");
    return originals().semWait(semaphore);
}
int nanosleep(const timespec* duration, timespec* remaining) {
    offend("nanosleep");
    return originals().nanosleep(duration, remaining);
}
int clock_nanosleep(clockid_t clock, int flags, const timespec* duration, timespec* remaining) {
    offend("clock_nanosleep");
    return originals().clockNanosleep(clock, flags, duration, remaining);
}
int usleep(useconds_t microseconds) {
    offend("usleep");
    return originals().usleep(microseconds);
}
unsigned sleep(unsigned seconds) {
    offend("sleep");
    return originals().sleep(seconds);
}

// Input and output: a debug print left in processBlock waits on a terminal
// or a disk. The C library's stdio calls its write from inside, unseen:
// its entry points are watched themselves.
ssize_t write(int file, const void* bytes, std::size_t size) {
    offend("write", size);
    return originals().write(file, bytes, size);
}
ssize_t read(int file, void* bytes, std::size_t size) {
    offend("read", size);
    return originals().read(file, bytes, size);
}
int open(const char* path, int flags, ...) {
    offend("open");
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(rest, mode_t) : 0;
    va_end(rest);
    return originals().open(path, flags, mode);
}
FILE* fopen(const char* path, const char* mode) {
    offend("fopen");
    return originals().fopen(path, mode);
}
std::size_t fwrite(const void* bytes, std::size_t size, std::size_t count, FILE* file) {
    offend("fwrite", size * count);
    return originals().fwrite(bytes, size, count, file);
}
int fputs(const char* text, FILE* file) {
    offend("fputs");
    return originals().fputs(text, file);
}
int puts(const char* text) {
    offend("puts");
    return originals().puts(text);
}
int fputc(int c, FILE* file) {
    offend("fputc");
    return originals().fputc(c, file);
}
int putchar(int c) {
    offend("putchar");
    return originals().fputc(c, stdout);
}
int fflush(FILE* file) {
    offend("fflush");
    return originals().fflush(file);
}
int vfprintf(FILE* file, const char* format, va_list arguments) {
    offend("vfprintf");
    return originals().vfprintf(file, format, arguments);
}
int vprintf(const char* format, va_list arguments) {
    offend("vprintf");
    return originals().vfprintf(stdout, format, arguments);
}
int fprintf(FILE* file, const char* format, ...) {
    offend("fprintf");
    va_list arguments;
    va_start(arguments, format);
    const int written = originals().vfprintf(file, format, arguments);
    va_end(arguments);
    return written;
}
int printf(const char* format, ...) {
    offend("printf");
    va_list arguments;
    va_start(arguments, format);
    const int written = originals().vfprintf(stdout, format, arguments);
    va_end(arguments);
    return written;
}

} // extern "C"

void* operator new(std::size_t size) {
    if (void* memory = allocateForNew(size, "operator new")) {
        return memory;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* memory = allocateForNew(size, "operator new[]")) {
        return memory;
    }
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateForNew(size, "operator new"); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocateForNew(size, "operator new[]");
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
