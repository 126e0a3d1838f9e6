#pragma once

#include <cstdint>

#include "host/host_object.h"
#include "host/output_buffer.h"

// The host object the checks attach: it counts its references and keeps
// what the plugin sends, in storage reserved up front (the plugin's calls
// into it must not allocate, or the real-time watch would see the host).
class ValidatorHost final : public HostObject {
public:
    std::int32_t outputPinData(std::int32_t timestamp, std::int32_t pinId, std::int32_t size,
                               const void* bytes) noexcept override {
        outputs.push(timestamp, pinId, size, bytes);
        return 0;
    }
    std::int32_t requestSleep() noexcept override {
        sleepRequested = true;
        return 0;
    }

    OutputBuffer outputs;
    bool sleepRequested = false; // during the last block
};
