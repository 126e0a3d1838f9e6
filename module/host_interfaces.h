#pragma once

#include <cstdint>

#include "module/unknown.h"

// What a plugin asks of its host. It queries both at attachHost and releases
// both when it is destroyed. [host's processing thread]

class IMpHostServices : public gmpi::IMpUnknown {
public:
    // One output of the plugin: a pin value or a MIDI message. timestamp is a
    // sample offset within the current block; bytes are valid during the call.
    virtual std::int32_t outputPinData(std::int32_t timestamp, std::int32_t pinId,
                                       std::int32_t size, const void* bytes) = 0;
    // Never called by plugins of this module; declared so that requestSleep
    // keeps slot 5.
    virtual std::int32_t reservedSlot4() = 0;
    // The plugin has no more work until its next event.
    virtual std::int32_t requestSleep() = 0;

protected:
    ~IMpHostServices() = default;
};

// Obtained and held, never called.
class IMpHostAux : public gmpi::IMpUnknown {
protected:
    ~IMpHostAux() = default;
};
