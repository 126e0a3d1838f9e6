#pragma once

#include <cstddef>
#include <functional>

// Runs `work` on a thread of its own whose stack is `bytes` long, and waits
// for it: the stack a host's audio thread may have (1 MB on Windows), not
// the 8 MB a program's main thread has on Linux.
void runOnThreadWithStack(std::size_t bytes, const std::function<void()>& work);

inline constexpr std::size_t hostThreadStack = std::size_t{1} << 20;
