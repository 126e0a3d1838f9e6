#pragma once

#include <cstdint>

// The bytes the process's C heap holds in use now, which every module of
// the process allocates from (malloc and operator new); -1 where it cannot
// be told. For memory that a module leaves behind at each unload.
std::int64_t heapInUse();
