// Patches the loaded module's import address table: each heap, lock and
// sleep function it imports from the C runtime or kernel32 is replaced by a
// hook that notes the call and forwards to the function it replaced. Only
// the module's own calls are seen, which is what is wanted.
#include "tools/qvvalidate/watch/allocation_watch.h"
#include "tools/qvvalidate/watch/allocation_tally.h"

#include <windows.h>

#include <cstring>

namespace {

void offend(const char* function, std::size_t size = 0) { allocation_watch::noteCall(function, size); }

void add(std::int64_t blocks) { allocation_watch::countBlocks(blocks); }

// The originals, filled in as imports are patched.
void* (*originalMalloc)(std::size_t) = nullptr;
void* (*originalCalloc)(std::size_t, std::size_t) = nullptr;
void* (*originalRealloc)(void*, std::size_t) = nullptr;
void (*originalFree)(void*) = nullptr;
void* (*originalAlignedMalloc)(std::size_t, std::size_t) = nullptr;
void (*originalAlignedFree)(void*) = nullptr;
LPVOID(WINAPI* originalHeapAlloc)(HANDLE, DWORD, SIZE_T) = nullptr;
LPVOID(WINAPI* originalHeapReAlloc)(HANDLE, DWORD, LPVOID, SIZE_T) = nullptr;
BOOL(WINAPI* originalHeapFree)(HANDLE, DWORD, LPVOID) = nullptr;
void(WINAPI* originalEnterCriticalSection)(LPCRITICAL_SECTION) = nullptr;
void(WINAPI* originalAcquireSRWLockExclusive)(PSRWLOCK) = nullptr;
void(WINAPI* originalAcquireSRWLockShared)(PSRWLOCK) = nullptr;
DWORD(WINAPI* originalWaitForSingleObject)(HANDLE, DWORD) = nullptr;
DWORD(WINAPI* originalWaitForSingleObjectEx)(HANDLE, DWORD, BOOL) = nullptr;
DWORD(WINAPI* originalWaitForMultipleObjects)(DWORD, const HANDLE*, BOOL, DWORD) = nullptr;
BOOL(WINAPI* originalSleepConditionVariableSRW)(PCONDITION_VARIABLE, PSRWLOCK, DWORD, ULONG) = nullptr;
BOOL(WINAPI* originalSleepConditionVariableCS)(PCONDITION_VARIABLE, PCRITICAL_SECTION, DWORD) = nullptr;
LPVOID(WINAPI* originalVirtualAlloc)(LPVOID, SIZE_T, DWORD, DWORD) = nullptr;
void* (*originalNew)(std::size_t) = nullptr;
void* (*originalNewArray)(std::size_t) = nullptr;
void(WINAPI* originalSleep)(DWORD) = nullptr;
DWORD(WINAPI* originalSleepEx)(DWORD, BOOL) = nullptr;

void* hookMalloc(std::size_t size) {
    offend("malloc", size);
    void* memory = originalMalloc(size);
    add(memory != nullptr ? 1 : 0);
    return memory;
}
void* hookCalloc(std::size_t count, std::size_t size) {
    offend("calloc", count * size);
    void* memory = originalCalloc(count, size);
    add(memory != nullptr ? 1 : 0);
    return memory;
}
void* hookRealloc(void* memory, std::size_t size) {
    offend("realloc", size);
    void* moved = originalRealloc(memory, size);
    if (memory == nullptr) {
        add(moved != nullptr ? 1 : 0);
    } else if (size == 0) {
        add(-1); // realloc to nothing frees
    }
    return moved;
}
void hookFree(void* memory) {
    if (memory != nullptr) {
        offend("free");
    }
    add(memory != nullptr ? -1 : 0);
    originalFree(memory);
}
void* hookAlignedMalloc(std::size_t size, std::size_t alignment) {
    offend("_aligned_malloc", size);
    void* memory = originalAlignedMalloc(size, alignment);
    add(memory != nullptr ? 1 : 0);
    return memory;
}
void hookAlignedFree(void* memory) {
    if (memory != nullptr) {
        offend("_aligned_free");
        add(-1);
    }
    originalAlignedFree(memory);
}
LPVOID WINAPI hookHeapAlloc(HANDLE heap, DWORD flags, SIZE_T size) {
    offend("HeapAlloc", size);
    LPVOID memory = originalHeapAlloc(heap, flags, size);
    add(memory != nullptr ? 1 : 0);
    return memory;
}
LPVOID WINAPI hookHeapReAlloc(HANDLE heap, DWORD flags, LPVOID memory, SIZE_T size) {
    offend("HeapReAlloc", size);
    return originalHeapReAlloc(heap, flags, memory, size);
}
BOOL WINAPI hookHeapFree(HANDLE heap, DWORD flags, LPVOID memory) {
    if (memory != nullptr) {
        offend("HeapFree");
        add(-1);
    }
    return originalHeapFree(heap, flags, memory);
}
void WINAPI hookEnterCriticalSection(LPCRITICAL_SECTION section) {
    offend("EnterCriticalSection");
    originalEnterCriticalSection(section);
}
void WINAPI hookAcquireSRWLockExclusive(PSRWLOCK lock) {
    offend("AcquireSRWLockExclusive");
    originalAcquireSRWLockExclusive(lock);
}
void WINAPI hookAcquireSRWLockShared(PSRWLOCK lock) {
    offend("AcquireSRWLockShared");
    originalAcquireSRWLockShared(lock);
}
DWORD WINAPI hookWaitForSingleObject(HANDLE object, DWORD milliseconds) {
    offend("WaitForSingleObject");
    return originalWaitForSingleObject(object, milliseconds);
}
DWORD WINAPI hookWaitForSingleObjectEx(HANDLE object, DWORD milliseconds, BOOL alertable) {
    offend("WaitForSingleObjectEx");
    return originalWaitForSingleObjectEx(object, milliseconds, alertable);
}
DWORD WINAPI hookWaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL all, DWORD milliseconds) {
    offend("WaitForMultipleObjects");
    return originalWaitForMultipleObjects(count, objects, all, milliseconds);
}
BOOL WINAPI hookSleepConditionVariableSRW(PCONDITION_VARIABLE condition, PSRWLOCK lock, DWORD milliseconds,
                                          ULONG flags) {
    offend("SleepConditionVariableSRW");
    return originalSleepConditionVariableSRW(condition, lock, milliseconds, flags);
}
BOOL WINAPI hookSleepConditionVariableCS(PCONDITION_VARIABLE condition, PCRITICAL_SECTION section,
                                         DWORD milliseconds) {
    offend("SleepConditionVariableCS");
    return originalSleepConditionVariableCS(condition, section, milliseconds);
}
LPVOID WINAPI hookVirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protection) {
    offend("VirtualAlloc", size);
    return originalVirtualAlloc(address, size, type, protection);
}
// operator new from a C++ runtime DLL (the module then imports it by name).
void* hookNew(std::size_t size) {
    offend("operator new", size);
    return originalNew(size);
}
void* hookNewArray(std::size_t size) {
    offend("operator new[]", size);
    return originalNewArray(size);
}
void WINAPI hookSleep(DWORD milliseconds) {
    offend("Sleep");
    originalSleep(milliseconds);
}
DWORD WINAPI hookSleepEx(DWORD milliseconds, BOOL alertable) {
    offend("SleepEx");
    return originalSleepEx(milliseconds, alertable);
}

struct Hook {
    const char* name;
    void* replacement;
    void** original;
};

template <typename Function>
Hook hook(const char* name, Function replacement, Function& original) {
    return {name, reinterpret_cast<void*>(replacement), reinterpret_cast<void**>(&original)};
}

const Hook* findHook(const char* name) {
    static const Hook hooks[] = {
        hook("malloc", &hookMalloc, originalMalloc),
        hook("calloc", &hookCalloc, originalCalloc),
        hook("realloc", &hookRealloc, originalRealloc),
        hook("free", &hookFree, originalFree),
        hook("_aligned_malloc", &hookAlignedMalloc, originalAlignedMalloc),
        hook("_aligned_free", &hookAlignedFree, originalAlignedFree),
        hook("HeapAlloc", &hookHeapAlloc, originalHeapAlloc),
        hook("HeapReAlloc", &hookHeapReAlloc, originalHeapReAlloc),
        hook("HeapFree", &hookHeapFree, originalHeapFree),
        hook("EnterCriticalSection", &hookEnterCriticalSection, originalEnterCriticalSection),
        hook("AcquireSRWLockExclusive", &hookAcquireSRWLockExclusive, originalAcquireSRWLockExclusive),
        hook("AcquireSRWLockShared", &hookAcquireSRWLockShared, originalAcquireSRWLockShared),
        hook("WaitForSingleObject", &hookWaitForSingleObject, originalWaitForSingleObject),
        hook("WaitForSingleObjectEx", &hookWaitForSingleObjectEx, originalWaitForSingleObjectEx),
        hook("WaitForMultipleObjects", &hookWaitForMultipleObjects, originalWaitForMultipleObjects),
        hook("SleepConditionVariableSRW", &hookSleepConditionVariableSRW, originalSleepConditionVariableSRW),
        hook("SleepConditionVariableCS", &hookSleepConditionVariableCS, originalSleepConditionVariableCS),
        hook("VirtualAlloc", &hookVirtualAlloc, originalVirtualAlloc),
        hook("_Znwy", &hookNew, originalNew),
        hook("_Znay", &hookNewArray, originalNewArray),
        hook("Sleep", &hookSleep, originalSleep),
        hook("SleepEx", &hookSleepEx, originalSleepEx),
    };
    for (const Hook& candidate : hooks) {
        if (std::strcmp(candidate.name, name) == 0) {
            return &candidate;
        }
    }
    return nullptr;
}

void patch(void** slot, void* replacement) {
    DWORD protection = 0;
    if (VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection)) {
        *slot = replacement;
        VirtualProtect(slot, sizeof *slot, protection, &protection);
    }
}

} // namespace

namespace allocation_watch {

bool available() { return true; }

void watchModule(void* moduleHandle) {
    auto* base = static_cast<std::uint8_t*>(moduleHandle);
    if (base == nullptr) {
        return;
    }
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0) {
        return;
    }
    for (auto* descriptor = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         descriptor->Name != 0; ++descriptor) {
        const DWORD namesAt = descriptor->OriginalFirstThunk != 0 ? descriptor->OriginalFirstThunk
                                                                  : descriptor->FirstThunk;
        auto* names = reinterpret_cast<const IMAGE_THUNK_DATA64*>(base + namesAt);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA64*>(base + descriptor->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL64(names->u1.Ordinal)) {
                continue;
            }
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            const Hook* found = findHook(reinterpret_cast<const char*>(byName->Name));
            if (found == nullptr) {
                continue;
            }
            void** slot = reinterpret_cast<void**>(&slots->u1.Function);
            if (*found->original == nullptr) {
                *found->original = *slot;
            }
            patch(slot, found->replacement);
        }
    }
}

} // namespace allocation_watch
