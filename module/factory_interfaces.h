#pragma once

#include <cstdint>

#include "module/unknown.h"

namespace gmpi {

// Slots 3 and 4 of the factory. [any thread, after load; calls may overlap]
// Not reference counted: addRef and release answer 1. Result codes and what
// each slot leaves in its outputs: module/gmpi.h.
class IMpFactory : public IMpUnknown {
public:
    // Creates the plugin registered under (subtype, id) and attaches host to it.
    // pluginId is the document's Plugin id attribute, NUL-terminated UTF-16;
    // subtype is 0 here. The new object's one reference passes to the caller
    // through object (null on failure). The path a host should take.
    virtual std::int32_t createInstance(const char16_t* pluginId, std::int32_t subtype, IMpUnknown* host,
                                        void** object) = 0;
    // capacity counts UTF-16 code units including the terminator. The version
    // (30800) and the text are fixed by the format, not by this build.
    virtual std::int32_t getSdkInformation(std::int32_t* version, std::int32_t capacity, char16_t* compilerText) = 0;

protected:
    ~IMpFactory() = default;
};

// Slot 5 of the factory: creation without a host, which the caller then
// attaches through IMpPlugin2 before the first block.
class IMpFactory2 : public IMpFactory {
public:
    virtual std::int32_t createInstance2(const char16_t* pluginId, std::int32_t subtype, void** object) = 0;

protected:
    ~IMpFactory2() = default;
};

} // namespace gmpi
