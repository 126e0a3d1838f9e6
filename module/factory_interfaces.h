#pragma once

#include <cstdint>

#include "module/unknown.h"

namespace gmpi {

// Slots 3 and 4 of the factory. [any thread, after load]
class IMpFactory : public IMpUnknown {
public:
    // Creates the plugin registered under (subtype, id) and attaches host to it.
    // The new object's one reference passes to the caller through object.
    virtual std::int32_t createInstance(const char16_t* pluginId, std::int32_t subtype,
                                        IMpUnknown* host, void** object) = 0;
    // capacity counts UTF-16 code units including the terminator.
    virtual std::int32_t getSdkInformation(std::int32_t* version, std::int32_t capacity,
                                           char16_t* compilerText) = 0;

protected:
    ~IMpFactory() = default;
};

// Slot 5 of the factory: creation without a host.
class IMpFactory2 : public IMpFactory {
public:
    virtual std::int32_t createInstance2(const char16_t* pluginId, std::int32_t subtype,
                                         void** object) = 0;

protected:
    ~IMpFactory2() = default;
};

} // namespace gmpi
