// Patches the loaded module's import address table: each heap, lock, sleep
// and I/O function it imports from the C runtime or kernel32 is replaced by a
// hook that notes the call and forwards to the function it replaced; fresh
// heap blocks are filled with the run's pattern, and random numbers counted.
// The DLLs of the module's own that it imports or loads (a wrapper's inner
// module) are patched alike, and a watched function it looks up itself is
// handed its hook; the system's DLLs are not patched: only the module's own
// calls are seen, which is what is wanted.
#include "tools/qvvalidate/watch/allocation_watch.h"
#include "tools/qvvalidate/watch/allocation_tally.h"

#include <windows.h>

#include <algorithm>
#include <iterator>
#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <type_traits>

namespace {

// A name as a template argument, so that each watched function is a type of
// its own (two functions of one signature must not share an original).
template <std::size_t N>
struct Name {
    char text[N];
    constexpr Name(const char (&name)[N]) { std::copy_n(name, N, text); }
};

// What a watched call means for the count of live blocks, by argument index.
struct Effect {
    int size = -1;       // the argument that is the size asked for
    int times = -1;      // an argument the size is multiplied by (calloc)
    int freed = -1;      // a pointer freed; null frees nothing and is no call to note
    int resized = -1;    // a pointer reallocated: null allocates, size 0 frees
    bool counts = false; // a non-null result is a new block
    bool fills = false;  // a non-null result is `size` fresh bytes, to fill
    bool draws = false;  // a random number, counted, no call to note
    bool loads = false;  // a non-null result is a DLL, whose imports to patch too
};

constexpr Effect allocates(int size) { return {.size = size, .counts = true, .fills = true}; }
constexpr Effect draws() { return {.draws = true}; }
constexpr Effect frees(int pointer) { return {.freed = pointer}; }
constexpr Effect asks(int size) { return {.size = size}; }

struct Hook {
    const char* name;
    void* replacement;
    void** original;
};

void followLoaded(HMODULE loaded);

// The hook of one imported function: notes the call, forwards it to the
// function it replaced, and counts the blocks it makes or frees. (On x64
// WINAPI is the one calling convention, so one hook serves both kinds.)
// `shown` is the name a finding gives the call.
template <Name name, typename Signature, Effect effect = Effect{}, Name shown = name>
struct Watched;

template <Name name, Effect effect, Name shown, typename Result, typename... Arguments>
struct Watched<name, Result(Arguments...), effect, shown> {
    static inline Result (*original)(Arguments...) = nullptr;

    template <int index>
    static auto argument(const std::tuple<Arguments...>& arguments) {
        return std::get<static_cast<std::size_t>(index)>(arguments);
    }

    static Result hook(Arguments... values) {
        const std::tuple<Arguments...> arguments{values...};
        std::size_t size = 0;
        if constexpr (effect.size >= 0) {
            size = static_cast<std::size_t>(argument<effect.size>(arguments));
        }
        if constexpr (effect.times >= 0) {
            size *= static_cast<std::size_t>(argument<effect.times>(arguments));
        }
        bool freesBlock = false;
        if constexpr (effect.draws) {
            allocation_watch::noteRandomDraw();
        } else if constexpr (effect.freed >= 0) {
            freesBlock = argument<effect.freed>(arguments) != nullptr;
            if (freesBlock) {
                allocation_watch::noteCall(shown.text, size);
            }
        } else {
            allocation_watch::noteCall(shown.text, size);
        }
        if constexpr (std::is_void_v<Result>) {
            original(values...);
            allocation_watch::countBlocks(freesBlock ? -1 : 0);
        } else {
            Result result = original(values...);
            std::int64_t change = freesBlock ? -1 : 0;
            if constexpr (effect.counts) {
                change = result != Result{} ? 1 : 0;
            }
            if constexpr (effect.fills) {
                allocation_watch::fillFresh(result, size);
            }
            if constexpr (effect.loads) {
                followLoaded(result);
            }
            if constexpr (effect.resized >= 0) {
                if (argument<effect.resized>(arguments) == nullptr) {
                    change = result != Result{} ? 1 : 0;
                } else if (size == 0) {
                    change = -1;
                }
            }
            allocation_watch::countBlocks(change);
            return result;
        }
    }

    static Hook entry() { return {name.text, reinterpret_cast<void*>(&hook), reinterpret_cast<void**>(&original)}; }
};

using std::size_t;

// The formatted ones by hand, for their va_list (whose attributes a template
// argument drops): printf and fprintf go to the v-forms of the DLL that the
// module's own came from, or that it imports itself.
void* originalPrintf = nullptr;
void* originalFprintf = nullptr;
int (*forwardPrintf)(const char*, va_list) = nullptr;
int (*forwardFprintf)(FILE*, const char*, va_list) = nullptr;

int hookPrintf(const char* format, ...) {
    allocation_watch::noteCall("printf", 0);
    va_list arguments;
    va_start(arguments, format);
    const int written = forwardPrintf(format, arguments);
    va_end(arguments);
    return written;
}

int hookFprintf(FILE* file, const char* format, ...) {
    allocation_watch::noteCall("fprintf", 0);
    va_list arguments;
    va_start(arguments, format);
    const int written = forwardFprintf(file, format, arguments);
    va_end(arguments);
    return written;
}

int hookVprintf(const char* format, va_list arguments) {
    allocation_watch::noteCall("vprintf", 0);
    return forwardPrintf(format, arguments);
}

int hookVfprintf(FILE* file, const char* format, va_list arguments) {
    allocation_watch::noteCall("vfprintf", 0);
    return forwardFprintf(file, format, arguments);
}

// The v-form of a function from the DLL that holds `original`.
template <typename Function>
void findForward(void* original, const char* name, Function& forward) {
    HMODULE holder = nullptr;
    if (original != nullptr && forward == nullptr &&
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCWSTR>(original), &holder)) {
        forward = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(holder, name)));
    }
}

// A watched function that the module looks up itself is handed its hook.
void* originalGetProcAddress = nullptr;
FARPROC WINAPI hookGetProcAddress(HMODULE dll, LPCSTR name);

// Every function watched, as the module imports it by name: the C runtime's
// heap, kernel32's heap, locks, waits and sleeps, and operator new from a C++
// runtime DLL.
const Hook hooks[] = {
    Watched<"malloc", void*(size_t), allocates(0)>::entry(),
    Watched<"calloc", void*(size_t, size_t), Effect{.size = 0, .times = 1, .counts = true}>::entry(),
    Watched<"realloc", void*(void*, size_t), Effect{.size = 1, .resized = 0}>::entry(),
    Watched<"free", void(void*), frees(0)>::entry(),
    Watched<"_aligned_malloc", void*(size_t, size_t), allocates(0)>::entry(),
    Watched<"_aligned_free", void(void*), frees(0)>::entry(),
    // Not filled: its flags may ask for zeroes.
    Watched<"HeapAlloc", LPVOID(HANDLE, DWORD, SIZE_T), Effect{.size = 2, .counts = true}>::entry(),
    Watched<"HeapReAlloc", LPVOID(HANDLE, DWORD, LPVOID, SIZE_T), asks(3)>::entry(),
    Watched<"HeapFree", BOOL(HANDLE, DWORD, LPVOID), frees(2)>::entry(),
    Watched<"EnterCriticalSection", void(LPCRITICAL_SECTION)>::entry(),
    Watched<"AcquireSRWLockExclusive", void(PSRWLOCK)>::entry(),
    Watched<"AcquireSRWLockShared", void(PSRWLOCK)>::entry(),
    Watched<"WaitForSingleObject", DWORD(HANDLE, DWORD)>::entry(),
    Watched<"WaitForSingleObjectEx", DWORD(HANDLE, DWORD, BOOL)>::entry(),
    Watched<"WaitForMultipleObjects", DWORD(DWORD, const HANDLE*, BOOL, DWORD)>::entry(),
    Watched<"SleepConditionVariableSRW", BOOL(PCONDITION_VARIABLE, PSRWLOCK, DWORD, ULONG)>::entry(),
    Watched<"SleepConditionVariableCS", BOOL(PCONDITION_VARIABLE, PCRITICAL_SECTION, DWORD)>::entry(),
    Watched<"VirtualAlloc", LPVOID(LPVOID, SIZE_T, DWORD, DWORD), asks(1)>::entry(),
    // A DLL loaded is one more file read, and its imports are watched too.
    Watched<"LoadLibraryA", HMODULE(LPCSTR), Effect{.loads = true}>::entry(),
    Watched<"LoadLibraryW", HMODULE(LPCWSTR), Effect{.loads = true}>::entry(),
    Watched<"LoadLibraryExA", HMODULE(LPCSTR, HANDLE, DWORD), Effect{.loads = true}>::entry(),
    Watched<"LoadLibraryExW", HMODULE(LPCWSTR, HANDLE, DWORD), Effect{.loads = true}>::entry(),
    Watched<"_Znwy", void*(size_t), Effect{.size = 0, .fills = true}, "operator new">::entry(),
    Watched<"_Znay", void*(size_t), Effect{.size = 0, .fills = true}, "operator new[]">::entry(),
    Watched<"Sleep", void(DWORD)>::entry(),
    Watched<"SleepEx", DWORD(DWORD, BOOL)>::entry(),
    // Input and output: a debug print left in processBlock waits on a console or a disk.
    Watched<"WriteFile", BOOL(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED), asks(2)>::entry(),
    Watched<"ReadFile", BOOL(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED), asks(2)>::entry(),
    Watched<"CreateFileA", HANDLE(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE)>::entry(),
    Watched<"CreateFileW", HANDLE(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE)>::entry(),
    Watched<"WriteConsoleA", BOOL(HANDLE, const void*, DWORD, LPDWORD, LPVOID)>::entry(),
    Watched<"WriteConsoleW", BOOL(HANDLE, const void*, DWORD, LPDWORD, LPVOID)>::entry(),
    Watched<"_write", int(int, const void*, unsigned), asks(2)>::entry(),
    Watched<"_read", int(int, void*, unsigned), asks(2)>::entry(),
    Watched<"fopen", FILE*(const char*, const char*)>::entry(),
    Watched<"fwrite", size_t(const void*, size_t, size_t, FILE*), Effect{.size = 1, .times = 2}>::entry(),
    Watched<"fputs", int(const char*, FILE*)>::entry(),
    Watched<"puts", int(const char*)>::entry(),
    Watched<"fputc", int(int, FILE*)>::entry(),
    Watched<"putchar", int(int)>::entry(),
    Watched<"fflush", int(FILE*)>::entry(),
    // Random numbers: counted, so that two runs that differ without any drawn
    // point at memory the plugin never set.
    Watched<"rand", int(), draws()>::entry(),
    Watched<"rand_s", int(unsigned*), draws()>::entry(),
    Watched<"BCryptGenRandom", LONG(void*, PUCHAR, ULONG, ULONG), draws()>::entry(),
    Watched<"SystemFunction036", BOOLEAN(PVOID, ULONG), draws()>::entry(),
    Watched<"CryptGenRandom", BOOL(ULONG_PTR, DWORD, BYTE*), draws()>::entry(),
    {"vfprintf", reinterpret_cast<void*>(&hookVfprintf), reinterpret_cast<void**>(&forwardFprintf)},
    {"vprintf", reinterpret_cast<void*>(&hookVprintf), reinterpret_cast<void**>(&forwardPrintf)},
    {"printf", reinterpret_cast<void*>(&hookPrintf), reinterpret_cast<void**>(&originalPrintf)},
    {"fprintf", reinterpret_cast<void*>(&hookFprintf), reinterpret_cast<void**>(&originalFprintf)},
    {"GetProcAddress", reinterpret_cast<void*>(&hookGetProcAddress), &originalGetProcAddress},
};

const Hook* findHook(const char* name) {
    for (const Hook& candidate : hooks) {
        if (std::strcmp(candidate.name, name) == 0) {
            return &candidate;
        }
    }
    return nullptr;
}

FARPROC WINAPI hookGetProcAddress(HMODULE dll, LPCSTR name) {
    using Lookup = FARPROC(WINAPI*)(HMODULE, LPCSTR);
    const FARPROC found = reinterpret_cast<Lookup>(originalGetProcAddress)(dll, name);
    // A name, not an ordinal; and the function this hook already forwards to,
    // or the first of its name (another runtime's is left alone).
    const bool byName = (reinterpret_cast<std::uintptr_t>(name) >> 16) != 0;
    const Hook* hook = byName && found != nullptr ? findHook(name) : nullptr;
    if (hook == nullptr || hook->replacement == reinterpret_cast<void*>(&hookGetProcAddress)) {
        return found;
    }
    void* function = reinterpret_cast<void*>(found);
    if (*hook->original == nullptr) {
        *hook->original = function;
        findForward(originalPrintf, "vprintf", forwardPrintf);
        findForward(originalFprintf, "vfprintf", forwardFprintf);
    }
    return *hook->original == function ? reinterpret_cast<FARPROC>(hook->replacement) : found;
}

void patch(void** slot, void* replacement) {
    DWORD protection = 0;
    if (VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection)) {
        *slot = replacement;
        VirtualProtect(slot, sizeof *slot, protection, &protection);
    }
}

// Whether the DLL is the system's (its folder, or the Windows folder's):
// those are not the module's own code.
bool isSystems(HMODULE dll) {
    wchar_t path[MAX_PATH], system[MAX_PATH], windows[MAX_PATH];
    const DWORD length = GetModuleFileNameW(dll, path, MAX_PATH);
    const UINT systemLength = GetSystemDirectoryW(system, MAX_PATH);
    const UINT windowsLength = GetWindowsDirectoryW(windows, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return true; // unknown: left alone
    }
    const auto under = [&](const wchar_t* folder, UINT folderLength) {
        return folderLength > 0 && folderLength < length && _wcsnicmp(path, folder, folderLength) == 0 &&
               (path[folderLength] == L'\\' || path[folderLength] == L'/');
    };
    return under(system, systemLength) || under(windows, windowsLength);
}

// The DLLs met on one walk, so that imports that import each other end it.
struct Walk {
    HMODULE met[64];
    int count = 0;

    bool meet(HMODULE dll) {
        for (int i = 0; i < count; ++i) {
            if (met[i] == dll) {
                return false;
            }
        }
        if (count == static_cast<int>(std::size(met))) {
            return false;
        }
        met[count++] = dll;
        return true;
    }
};

// Patches one slot, unless it is patched already or holds another DLL's
// function of that name than the one already forwarded to (another C
// runtime's malloc must not be given this one's free).
void patchSlot(void** slot, const Hook& hook) {
    if (*slot == hook.replacement) {
        return;
    }
    if (*hook.original == nullptr) {
        *hook.original = *slot;
    } else if (*hook.original != *slot) {
        return;
    }
    patch(slot, hook.replacement);
}

void patchImports(std::uint8_t* base, Walk& walk) {
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0) {
        return;
    }
    for (auto* descriptor = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         descriptor->Name != 0; ++descriptor) {
        const DWORD namesAt =
            descriptor->OriginalFirstThunk != 0 ? descriptor->OriginalFirstThunk : descriptor->FirstThunk;
        auto* names = reinterpret_cast<const IMAGE_THUNK_DATA64*>(base + namesAt);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA64*>(base + descriptor->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL64(names->u1.Ordinal)) {
                continue;
            }
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (const Hook* found = findHook(reinterpret_cast<const char*>(byName->Name))) {
                patchSlot(reinterpret_cast<void**>(&slots->u1.Function), *found);
            }
        }
    }
    // Then the DLLs of the module's own that it imports.
    for (auto* descriptor = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         descriptor->Name != 0; ++descriptor) {
        const HMODULE imported = GetModuleHandleA(reinterpret_cast<const char*>(base + descriptor->Name));
        if (imported != nullptr && !isSystems(imported) && imported != GetModuleHandleW(nullptr) &&
            walk.meet(imported)) {
            patchImports(reinterpret_cast<std::uint8_t*>(imported), walk);
        }
    }
}

void watchImports(HMODULE dll) {
    Walk walk;
    walk.meet(dll);
    patchImports(reinterpret_cast<std::uint8_t*>(dll), walk);
    findForward(originalPrintf, "vprintf", forwardPrintf);
    findForward(originalFprintf, "vfprintf", forwardFprintf);
}

void followLoaded(HMODULE loaded) {
    if (loaded != nullptr && !isSystems(loaded) && loaded != GetModuleHandleW(nullptr)) {
        watchImports(loaded);
    }
}

} // namespace

namespace allocation_watch {

bool available() { return true; }

void watchModule(void* moduleHandle) {
    if (moduleHandle != nullptr) {
        watchImports(static_cast<HMODULE>(moduleHandle)); // wherever it lies
    }
}

} // namespace allocation_watch
