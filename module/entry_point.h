#pragma once

#include <cstdint>

#include "module/export.h"

// Writes the factory's address (no reference counted) and returns 0; a null
// address fails (-1).
GMPI_MODULE_EXPORT std::int32_t MP_GetFactory(void** factory) noexcept;
