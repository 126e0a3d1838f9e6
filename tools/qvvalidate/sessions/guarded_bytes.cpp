/*
 * Copies event data so that its last byte is the last one of an accessible page, with an
 * inaccessible page right behind. guard() walks the linked records, takes one slot for each it
 * moves and rewrites the record's data pointer. Slots are made on demand, reused from the first on
 * by the next guard() call, and freed by the destructor, so a rewritten pointer is good only until
 * then.
 */
#include "tools/qvvalidate/sessions/guarded_bytes.h"

#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

std::size_t pageSize() {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
}

// A page that may be read and written, and the one behind it that may not.
std::uint8_t* guardedPage(std::size_t page) {
#if defined(_WIN32)
    void* memory = VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    DWORD was = 0;
    if (memory != nullptr) {
        VirtualProtect(static_cast<std::uint8_t*>(memory) + page, page, PAGE_NOACCESS, &was);
    }
    return static_cast<std::uint8_t*>(memory);
#else
    void* memory = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure as MAP_FAILED, not as null, while slot() tests for null.
    if (memory == MAP_FAILED) {
        return nullptr;
    }
    mprotect(static_cast<std::uint8_t*>(memory) + page, page, PROT_NONE);
    return static_cast<std::uint8_t*>(memory);
#endif
}

void freePage(std::uint8_t* memory, [[maybe_unused]] std::size_t page) {
#if defined(_WIN32)
    // MEM_RELEASE requires a size of 0 and frees the whole reservation; munmap needs the length of
    // both pages.
    VirtualFree(memory, 0, MEM_RELEASE);
#else
    munmap(memory, 2 * page);
#endif
}

} // namespace

GuardedBytes::~GuardedBytes() {
    for (std::uint8_t* memory : slots) {
        freePage(memory, page);
    }
}

std::uint8_t* GuardedBytes::slot(std::size_t index) {
    if (page == 0) {
        page = pageSize();
    }
    // Growing the vector moves only the pointers, so pages already handed out stay where they are.
    while (slots.size() <= index) {
        std::uint8_t* memory = guardedPage(page);
        if (memory == nullptr) {
            return nullptr;
        }
        slots.push_back(memory);
    }
    return slots[index];
}

void GuardedBytes::guard(const HostEvent* first) {
    std::size_t used = 0;
    for (const HostEvent* event = first; event != nullptr; event = event->next) {
        if (event->data == nullptr || event->size <= 0) {
            continue;
        }
        std::uint8_t* memory = slot(used);
        // Such a record keeps its own pointer, and the slot stays free for the next one.
        if (memory == nullptr || static_cast<std::size_t>(event->size) > page) {
            continue;
        }
        ++used;
        // With a page of 4096 bytes, two bytes of data land at 4094 and 4095, and reading a third
        // touches the guard page.
        std::uint8_t* end = memory + page;
        std::memmove(end - event->size, event->data, static_cast<std::size_t>(event->size));
        // The host's own record, pointed elsewhere before the plugin sees it.
        const_cast<HostEvent*>(event)->data = end - event->size;
    }
}
