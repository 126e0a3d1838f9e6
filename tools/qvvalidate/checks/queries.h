#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "host/module_file.h"
#include "module/interface_id.h"
#include "module/unknown.h"
#include "tools/qvvalidate/check.h"

// What the factory and interface checks ask of the module's objects.

// An interface id as the checks name it: "{XXXXXXXX-XXXX-XXXX-XXXX-...}".
inline std::string idText(const gmpi::MpInterfaceId& id) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-...}", static_cast<unsigned>(id.data1), id.data2,
                  id.data3, id.data4[0], id.data4[1]);
    return text;
}

// A query's answer, its result pointer preset to a value a plugin must
// overwrite.
struct Query {
    std::int32_t result;
    void* object;
};

inline Query query(gmpi::IMpUnknown& object, const gmpi::MpInterfaceId& id) {
    void* out = reinterpret_cast<void*>(0x1); // must be overwritten with null
    const std::int32_t result = object.queryInterface(&id, &out);
    return {result, out};
}

inline Outcome noPlugins(const ModuleFile& module) {
    return Outcome::skip("no plugins documented: " + module.documentError());
}
