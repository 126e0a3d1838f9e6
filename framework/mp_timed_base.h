#pragma once

#include <algorithm>
#include <cstdint>

#include "framework/mp_base.h"

// MpTimedBase, the base of a plugin that keeps time in frames across blocks
// (a gate counted in time, an echo, a strike a swing delays): work that comes
// due while no event comes. Such a plugin never asks to sleep (a sleeping
// plugin's blocks may be skipped, and its work with them).
//
// The plugin gives runDue(frame): everything due at or before that frame, in
// frame order. The kit calls it over each stretch of a block, for the frames
// before the next events or the block's end; the plugin calls
// catchUp(now()) before it acts on an event, so that what came due there
// has run first.
//
// Frames count from 0 at the first block. Time never runs back: a host's
// group out of frame order counts as coming at the latest frame already
// handled. Outputs go out by frame (timestampOf): none before its block, none
// before the output before it.
class MpTimedBase : public MpBase {
public:
    MpTimedBase();

    void processBlock(std::int32_t count, const HostEvent* events) noexcept override;

protected:
    // The frame of the events being applied.
    std::int64_t now() const noexcept { return std::max(blockStart + blockPosition, handledUpTo); }
    // Runs what is due up to frame; now() never falls behind it again.
    void catchUp(std::int64_t frame) noexcept {
        handledUpTo = std::max(handledUpTo, frame);
        runDue(frame);
    }
    // The block-relative timestamp that an output at frame goes out with.
    std::int32_t timestampOf(std::int64_t frame) noexcept {
        lastTimestamp = static_cast<std::int32_t>(std::max<std::int64_t>(frame - blockStart, lastTimestamp));
        return lastTimestamp;
    }

    virtual void runDue(std::int64_t frame) noexcept = 0;

private:
    void runTimers(std::int32_t offset, std::int32_t count) noexcept;

    std::int64_t blockStart = 0;
    std::int64_t handledUpTo = 0; // everything due before it has run
    std::int32_t lastTimestamp = 0;
};
