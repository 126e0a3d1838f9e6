#pragma once

#include <cstdint>

namespace gmpi {

// Every interface operation that reports an outcome returns one of these.
inline constexpr std::int32_t MP_OK = 0;
inline constexpr std::int32_t MP_FAIL = -1;
inline constexpr std::int32_t MP_NOSUPPORT = -2;

} // namespace gmpi
