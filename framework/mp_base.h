#pragma once

#include <cstdint>

#include "framework/mp_plugin_base.h"

class MpBase;

// A member operation of the plugin that processes the samples
// [offset, offset + count) of the current block; noexcept, as every callback
// that processBlock reaches.
using BlockHandler = void (MpBase::*)(std::int32_t offset, std::int32_t count) noexcept;

// MpBase, the base of concrete plugins: a block split at its events' times,
// the events applied to the pins, and sleeping.
class MpBase : public MpPluginBase {
public:
    void processBlock(std::int32_t count, const HostEvent* events) noexcept override;
    void onInputStreaming(bool streaming) noexcept override;

    // Runs chosenHandler while the plugin must stay awake, else asks the host to sleep.
    void sleepGate(std::int32_t offset, std::int32_t count) noexcept;
    void emptyHandler(std::int32_t offset, std::int32_t count) noexcept;

protected:
    BlockHandler currentHandler = &MpBase::sleepGate;
    BlockHandler chosenHandler = &MpBase::emptyHandler;

private:
    void applyGroup(const HostEvent* first, const HostEvent* end);
    void runHandler(std::int32_t offset, std::int32_t count);
    void runStretchBeforeGroup(std::int32_t offset, std::int32_t count);
    void runLastStretch(std::int32_t offset, std::int32_t count);
    bool sleepGateIsIdle() const;
    void runChosenHandler(std::int32_t offset, std::int32_t count);
    void askHostToSleep();
    bool maySleep() const {
        return (sleepMode == SleepMode::Automatic && streamingInputs == 0) || sleepMode == SleepMode::Always;
    }
};
