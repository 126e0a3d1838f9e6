#pragma once

#include <cstdint>

#include "host/host_object.h"
#include "host/output_buffer.h"
#include "module/result_codes.h"

// The host object a plugin is attached to: it counts its references and
// keeps what the plugin sends, in storage reserved up front, so that the
// plugin's calls into it never allocate. An output past that storage is
// dropped, counted, and answered MP_FAIL.
class PluginHost final : public HostObject {
public:
    // Outside a block an output has no frame to be at: counted, not kept.
    std::int32_t outputPinData(std::int32_t timestamp, std::int32_t pinId, std::int32_t size,
                               const void* bytes) noexcept override {
        if (!inBlock) {
            ++outsideBlocks;
            return gmpi::MP_FAIL;
        }
        return outputs.push(timestamp, pinId, size, bytes) ? gmpi::MP_OK : gmpi::MP_FAIL;
    }
    std::int32_t requestSleep() noexcept override {
        sleepRequested = true;
        return gmpi::MP_OK;
    }

    // Forgets the last block's outputs and request.
    void startBlock() noexcept {
        outputs.clear();
        sleepRequested = false;
        inBlock = true;
    }
    void endBlock() noexcept { inBlock = false; }

    OutputBuffer outputs;
    bool sleepRequested = false; // during the last block
    bool inBlock = false;
    std::uint64_t outsideBlocks = 0; // outputs sent outside processBlock
};
