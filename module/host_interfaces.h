#pragma once

#include <cstdint>

#include "module/unknown.h"

// What a plugin asks of its host. It queries both at attachHost and releases
// both when it is destroyed. A host may answer IMpHostAux with MP_NOSUPPORT;
// without IMpHostServices the plugin sends nothing. [the thread that calls
// processBlock, inside that call]

class IMpHostServices : public gmpi::IMpUnknown {
public:
    // One output of the plugin: a pin value or a MIDI message (the
    // arpeggiator's: one 8-byte MIDI 2.0 packet, words most significant byte
    // first). timestamp is a frame offset within the current block, never
    // before the last one sent while the host's events are in order; bytes
    // are valid during the call. The result is ignored.
    virtual std::int32_t outputPinData(std::int32_t timestamp, std::int32_t pinId, std::int32_t size,
                                       const void* bytes) = 0;
    // Never called by plugins of this module; declared so that requestSleep
    // keeps slot 5.
    virtual std::int32_t reservedSlot4() = 0;
    // The plugin has no more work until its next event: the host may skip its
    // blocks until it has events for it. The result is ignored.
    virtual std::int32_t requestSleep() = 0;

protected:
    ~IMpHostServices() = default;
};

// Obtained and held, never called.
class IMpHostAux : public gmpi::IMpUnknown {
protected:
    ~IMpHostAux() = default;
};
