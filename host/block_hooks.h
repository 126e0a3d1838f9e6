#pragma once

#include "module/host_event.h"

// What a caller watches around each processBlock that a block engine makes:
// the block's records as handed over, just before the call and just after
// (the validator arms its real-time watch, times the call, or copies the
// records to see whether the plugin wrote to them).
class BlockHooks {
public:
    virtual void before(const HostEvent* first) noexcept = 0;
    virtual void after(const HostEvent* first) noexcept = 0;

protected:
    ~BlockHooks() = default;
};
