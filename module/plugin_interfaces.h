#pragma once

#include <cstdint>

#include "module/unknown.h"

struct HostEvent; // the host's 40-byte event record, framework/host_event.h

namespace gmpi {

// The plugin's first view and its identity; every view shares one reference
// count. [one thread at a time per instance: attach, prepare, processBlock,
// deliverMessage and release never overlap]
class IMpPlugin : public IMpUnknown {
public:
    // Does nothing; answers 0.
    virtual std::int32_t prepare() = 0;
    // -1 for a pin id without a pin, or a null buffer.
    virtual std::int32_t assignBuffer(std::int32_t pinId, void* buffer) = 0;
    // count: the block's length in frames. events: the block's first event,
    // or null; the list and its bytes are valid only during the call, and
    // every output goes to IMpHostServices::outputPinData inside it.
    virtual void processBlock(std::int32_t count, const HostEvent* events) = 0;
    virtual std::int32_t deliverMessage(std::int32_t id, std::int32_t size, const void* data) = 0;

protected:
    ~IMpPlugin() = default;
};

class IMpPlugin2 : public IMpUnknown {
public:
    // Queries host for IMpHostAux, then IMpHostServices, holding one
    // reference of each until destruction (a second attach gives back what
    // the first took); answers the second query's result. Before the first block.
    virtual std::int32_t attachHost(IMpUnknown* host) = 0;
    virtual std::int32_t prepare() = 0;
    virtual std::int32_t assignBuffer(std::int32_t pinId, void* buffer) = 0;
    virtual void processBlock(std::int32_t count, const HostEvent* events) = 0;
    virtual std::int32_t deliverMessage(std::int32_t id, std::int32_t size, const void* data) = 0;

protected:
    ~IMpPlugin2() = default;
};

// The factory finds this view by a run-time type check and attaches the host
// through it.
class IMpLegacyInitialization : public IMpUnknown {
public:
    virtual std::int32_t attachHost(IMpUnknown* host) = 0;

protected:
    ~IMpLegacyInitialization() = default;
};

} // namespace gmpi

// No identifier and no IMpUnknown slots: never handed out by a query.
class IoldSchoolInitialisation {
public:
    virtual std::int32_t attachHost(gmpi::IMpUnknown* host) = 0;

protected:
    ~IoldSchoolInitialisation() = default;
};
