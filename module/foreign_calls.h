#pragma once

// For functions that call through interface pointers the host gave us. A
// host need not be C++ (its objects may be plain structs with slot tables),
// so the sanitizer's check of C++ dynamic types does not apply there.
#if defined(__has_attribute)
#if __has_attribute(no_sanitize)
#define GMPI_CALLS_HOST __attribute__((no_sanitize("vptr")))
#endif
#endif
#ifndef GMPI_CALLS_HOST
#define GMPI_CALLS_HOST
#endif
