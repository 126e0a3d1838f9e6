// Interposes the allocation, lock, sleep, I/O and random number functions for
// the whole program:
// the module, loaded later, binds to these (the executable exports them
// through its dynamic list). Each forwards to the C library's own.
#include "tools/qvvalidate/watch/allocation_watch.h"
#include "tools/qvvalidate/watch/allocation_tally.h"

#include <dlfcn.h>
#include <malloc.h>
#include <sys/random.h>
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
// glibc's own entry points, linked directly instead of being looked up with dlsym like the rest.
// The heap is used before the table of originals exists, and a lookup may itself allocate, which
// would lead back into the malloc below.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* memory);
}

namespace {

// Inside operator new its malloc is not a second offence.
thread_local int insideNew = 0;

// Hooks report through here, before they forward, so a call is noted even if it then blocks or
// fails. While this thread is inside operator new nothing is noted; blocks are still counted,
// because counting does not pass through here.
void offend(const char* function, std::size_t size = 0) {
    if (insideNew == 0) {
        allocation_watch::noteCall(function, size);
    }
}

// A fresh block, counted and filled with this run's pattern.
void* counted(void* memory, std::size_t size) {
    // A failed allocation gave no block, so it must not raise the count: no free would ever lower
    // it again.
    if (memory != nullptr) {
        allocation_watch::countBlocks(1);
        allocation_watch::fillFresh(memory, size);
    }
    return memory;
}

// A random number drawn: counted, never an offence.
template <typename Result>
Result drawn(Result result) {
    // The argument is evaluated first, so the draw has already been made when it is counted. The
    // result passes through unchanged, and a failed call counts as well.
    allocation_watch::noteRandomDraw();
    return result;
}

void uncount(void* memory) {
    // Freeing null frees nothing; lowering the count for it would hide a leaked block elsewhere.
    if (memory != nullptr) {
        allocation_watch::countBlocks(-1);
    }
}

// Finds the definition that comes after this program's in the search order, which is the C
// library's. A plain lookup would find the hook itself, and the hook would call itself without
// end. A name that no later library defines gives null.
template <typename Function>
Function next(const char* name) {
    void* symbol = dlsym(RTLD_NEXT, name);
    Function function = nullptr;
    // The bytes are copied because C++ does not promise a cast from an object pointer to a
    // function pointer; on POSIX systems both have the same size.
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
using Rand = int (*)();
using RandR = int (*)(unsigned*);
using Random = long (*)();
using Drand48 = double (*)();
using Erand48 = double (*)(unsigned short*);
using Lrand48 = long (*)();
using Nrand48 = long (*)(unsigned short*);
using Getrandom = ssize_t (*)(void*, std::size_t, unsigned);
using Arc4random = std::uint32_t (*)();
using Arc4randomBuf = void (*)(void*, std::size_t);
using Arc4randomUniform = std::uint32_t (*)(std::uint32_t);

// Looked up before main, so that no lookup happens on a watched thread.
struct Originals {
    // Each member is initialised by its own lookup, so building one Originals resolves the whole
    // table. The type given to next must match the C declaration exactly, since nothing checks it
    // against the symbol.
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
    Rand rand = next<Rand>("rand");
    RandR randR = next<RandR>("rand_r");
    Random random = next<Random>("random");
    Drand48 drand48 = next<Drand48>("drand48");
    Erand48 erand48 = next<Erand48>("erand48");
    Lrand48 lrand48 = next<Lrand48>("lrand48");
    Nrand48 nrand48 = next<Nrand48>("nrand48");
    Lrand48 mrand48 = next<Lrand48>("mrand48");
    Nrand48 jrand48 = next<Nrand48>("jrand48");
    Getrandom getrandom = next<Getrandom>("getrandom");
    Arc4random arc4random = next<Arc4random>("arc4random");
    Arc4randomBuf arc4randomBuf = next<Arc4randomBuf>("arc4random_buf");
    Arc4randomUniform arc4randomUniform = next<Arc4randomUniform>("arc4random_uniform");
};
// A static inside a function is built on first use, so a hook called by another file's
// initialiser, before this file's own have run, still finds the table filled.
Originals& originals() {
    static Originals functions;
    return functions;
}
// Only the initialiser matters: it builds the table while static objects are set up. Nothing reads
// the reference, hence maybe_unused.
[[maybe_unused]] const Originals& resolvedEarly = originals();

// The shared body of the four operator new forms; null on failure, which each form handles in its
// own way. The call is noted under the operator's name before insideNew goes up, or offend would
// drop it. The malloc hook below then counts and fills the block without a second note.
void* allocateForNew(std::size_t size, const char* function) {
    offend(function, size);
    ++insideNew;
    // malloc(0) may return null, which the callers would take for lack of memory, while new must
    // give a real pointer even for no bytes. The note above keeps the size asked for, 0.
    void* memory = std::malloc(size == 0 ? 1 : size);
    --insideNew;
    return memory;
}

} // namespace

namespace allocation_watch {

bool available() { return true; }
// Nothing to patch here: the module's calls reach the hooks by symbol binding when it is loaded.
void watchModule(void*) {}

} // namespace allocation_watch

extern "C" {

void* malloc(std::size_t size) {
    offend("malloc", size);
    return counted(__libc_malloc(size), size);
}
void* calloc(std::size_t count, std::size_t size) {
    // The product serves the report only; the C library gets both factors and checks them for
    // overflow itself.
    offend("calloc", count * size);
    void* memory = __libc_calloc(count, size);
    if (memory != nullptr) {
        allocation_watch::countBlocks(1); // zeroed, as calloc promises
    }
    return memory;
}
void* realloc(void* memory, std::size_t size) {
    offend("realloc", size);
    // Read before the call, since the old block may be gone after it. This is the usable size,
    // which can be larger than what was asked for.
    const std::size_t kept = memory != nullptr ? malloc_usable_size(memory) : 0;
    void* moved = __libc_realloc(memory, size);
    // Three results change something here. From null it is a plain allocation, one block more. To
    // size 0 with a null result it is a free, one block less. Otherwise one block stays one block,
    // moved or not. A null result for a nonzero size is a failure that leaves the old block alive,
    // so nothing changes.
    if (memory == nullptr) {
        counted(moved, size);
    } else if (moved == nullptr && size == 0) {
        uncount(memory); // realloc to nothing frees
    } else if (moved != nullptr && size > kept) {
        // Only bytes past the old usable size are fresh; those before it hold the caller's data.
        // With 24 kept and 100 asked for, 76 bytes from offset 24 are filled.
        allocation_watch::fillFresh(static_cast<std::uint8_t*>(moved) + kept, size - kept); // the grown part
    }
    return moved;
}
void free(void* memory) {
    // Freeing null does no work, so it is neither noted nor filled, and uncount passes over it
    // too. The fill has to come before __libc_free: afterwards the block belongs to the allocator,
    // and neither its size nor its bytes may be touched.
    if (memory != nullptr) {
        offend("free");
        // A freed block filled, as a fresh one is: a plugin that reads what it
        // freed reads the pattern, not what it left there.
        allocation_watch::fillFresh(memory, malloc_usable_size(memory));
    }
    uncount(memory);
    __libc_free(memory);
}
void* memalign(std::size_t alignment, std::size_t size) {
    offend("memalign", size);
    return counted(__libc_memalign(alignment, size), size);
}
// Takes the same allocator entry as memalign and differs only in the name that is noted.
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    offend("aligned_alloc", size);
    return counted(__libc_memalign(alignment, size), size);
}
int posix_memalign(void** memory, std::size_t alignment, std::size_t size) {
    offend("posix_memalign", size);
    // A power of two shares no bit with the number below it: 32 & 31 is 0, while 24 & 23 is 16 and
    // is refused. Zero would pass that test, but the size comparison before it stops it. Errors
    // are returned, as POSIX asks of this function, and the caller's pointer is written only on
    // success.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    void* aligned = counted(__libc_memalign(alignment, size), size);
    if (aligned == nullptr) {
        return ENOMEM;
    }
    *memory = aligned;
    return 0;
}

// Noted whether or not the mutex is free: the risk of waiting is what counts, so the finding does
// not depend on how threads happened to meet in this run. The other locks and waits below work
// alike.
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
// The sleeps are noted whatever their duration, zero included, and the result and the remaining
// time come from the C library untouched.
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
    // The size noted is what was asked for; the number of bytes really written is the result,
    // which may be smaller.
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
    // A variadic function cannot hand on its own "...", so the mode is passed as a named value.
    return originals().open(path, flags, mode);
}
FILE* fopen(const char* path, const char* mode) {
    offend("fopen");
    return originals().fopen(path, mode);
}
std::size_t fwrite(const void* bytes, std::size_t size, std::size_t count, FILE* file) {
    // Size times count, so that the report shows bytes rather than elements.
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
// By the C standard the same as fputc on stdout, so it needs no original of its own. Calling
// through the pointer skips the fputc hook, and one putchar stays one offence under its own name.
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
// Shares vfprintf's original, as vprintf is vfprintf on stdout; the note still carries the name
// the caller used.
int vprintf(const char* format, va_list arguments) {
    offend("vprintf");
    return originals().vfprintf(stdout, format, arguments);
}
// The arguments can be forwarded only as a va_list, so this goes to the original vfprintf, past
// the hook above, and is noted once. The result is held until va_end has run, which must happen
// before returning. printf below does the same with stdout.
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

// Random numbers: counted, so that two runs that differ without any drawn
// point at memory the plugin never set.
int rand() { return drawn(originals().rand()); }
// Counted like the others, although its sequence depends only on the caller's state, which the
// original advances in place.
int rand_r(unsigned* state) { return drawn(originals().randR(state)); }
long random() { return drawn(originals().random()); }
double drand48() { return drawn(originals().drand48()); }
double erand48(unsigned short state[3]) { return drawn(originals().erand48(state)); }
long lrand48() { return drawn(originals().lrand48()); }
long nrand48(unsigned short state[3]) { return drawn(originals().nrand48(state)); }
long mrand48() { return drawn(originals().mrand48()); }
long jrand48(unsigned short state[3]) { return drawn(originals().jrand48(state)); }
// One draw for each call, however many bytes it asks for: the tally tells whether random numbers
// were drawn, not how many.
ssize_t getrandom(void* bytes, std::size_t size, unsigned flags) {
    return drawn(originals().getrandom(bytes, size, flags));
}
std::uint32_t arc4random() { return drawn(originals().arc4random()); }
void arc4random_buf(void* bytes, std::size_t size) {
    // Counted by hand, because a void result cannot pass through drawn.
    allocation_watch::noteRandomDraw();
    originals().arc4randomBuf(bytes, size);
}
std::uint32_t arc4random_uniform(std::uint32_t bound) { return drawn(originals().arc4randomUniform(bound)); }

} // extern "C"

// The throwing forms turn the helper's null into bad_alloc, since their callers never test for
// null.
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
// The nothrow forms hand the helper's null straight to the caller, who has to test for it.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateForNew(size, "operator new"); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocateForNew(size, "operator new[]");
}
// Every form of delete here ends in the free hook, which notes, fills and uncounts the block, so a
// delete on an armed thread appears as "free". This matches operator new, whose memory comes from
// malloc.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
// The size the compiler passes is not needed: free asks the allocator for the block's usable size.
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
// Called when a constructor throws inside a nothrow new; without it that block would not be
// released by the pair of the operator that made it.
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
