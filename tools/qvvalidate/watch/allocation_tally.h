#pragma once

#include <cstddef>
#include <cstdint>

// What the watched functions report to, shared by the Linux and the
// Windows watch; lock-free, allocation-free.
namespace allocation_watch {

// Counts the call, and keeps it if it is the first since arm(), when armed.
void noteCall(const char* function, std::size_t size = 0);
// Blocks allocated (+1) or freed (-1).
void countBlocks(std::int64_t change);
// Fills `size` fresh bytes with the current pattern (null: nothing).
void fillFresh(void* memory, std::size_t size);
void noteRandomDraw();

} // namespace allocation_watch
