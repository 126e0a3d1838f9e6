#pragma once

#include <cstdint>

// The codes a pin answers for its datatype and direction.
enum class PinDatatype : std::int32_t { Midi = 2, Bool = 4, Int = 8 };
enum class PinDirection : std::int32_t { In = 0, Out = 1 };
