#pragma once

// The module's one export carries no name decoration. On Windows the export
// list (the .def file qv_add_module writes) names it; on ELF the version script keeps it alone.
#if defined(_WIN32)
#define GMPI_MODULE_EXPORT extern "C"
#else
#define GMPI_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#endif
