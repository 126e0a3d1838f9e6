#include "tools/qvvalidate/checks/heap_in_use.h"

#if defined(_WIN32)
#include <malloc.h>
#elif defined(__SANITIZE_ADDRESS__)
#include <cstddef>
// The sanitizer's allocator, which takes every allocation under it (GCC
// ships no header declaring it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#if defined(_WIN32)

// The C runtime's heap, block by block: msvcrt.dll's, which a module built
// by the kit and the validator share.
std::int64_t heapInUse() {
    _HEAPINFO entry{};
    std::int64_t used = 0;
    int status;
    while ((status = _heapwalk(&entry)) == _HEAPOK) {
        if (entry._useflag == _USEDENTRY) {
            used += static_cast<std::int64_t>(entry._size);
        }
    }
    return status == _HEAPEND || status == _HEAPEMPTY ? used : -1;
}

#elif defined(__SANITIZE_ADDRESS__)

std::int64_t heapInUse() { return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes()); }

#else

std::int64_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}

#endif
