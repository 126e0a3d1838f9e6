#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "host/block_driver.h"
#include "host/block_hooks.h"
#include "host/output_buffer.h"
#include "host/plugin_instance.h"
#include "host/scheduled_event.h"

// Plays a schedule to a plugin block by block, as a host does: each block
// takes the schedule's events inside it (a block of 0 frames, those at its
// start), as records at their frames in the block. With sleep honoured, a
// block without events after the plugin asked to sleep is skipped, as a host
// may skip it. Render and the validator's sessions both play through it.
class BlockEngine {
public:
    // schedule: in frame order, and it outlives the engine (records point
    // into it). maxEventsPerBlock: room for the busiest block's events; past
    // it an event is dropped and counted.
    BlockEngine(PluginInstance& plugin, std::span<const ScheduledEvent> schedule, std::size_t maxEventsPerBlock,
                bool honourSleep = false);

    struct Block {
        std::int64_t start; // its first frame
        std::int32_t frames;
        bool skipped; // asleep and without events: not processed
    };
    // The next block, `frames` long; its outputs are outputs() until the next.
    Block run(std::int32_t frames, BlockHooks* hooks = nullptr) noexcept;

    const OutputBuffer& outputs() const noexcept { return plugin.outputs(); }
    std::int64_t position() const noexcept { return start; }
    std::size_t skippedBlocks() const noexcept { return skipped; }
    std::uint64_t droppedEvents() const noexcept { return driver.droppedEvents(); }

private:
    PluginInstance& plugin;
    std::span<const ScheduledEvent> schedule;
    BlockDriver driver;
    bool honourSleep;
    bool asleep = false;
    std::size_t next = 0;
    std::int64_t start = 0;
    std::size_t skipped = 0;
};

// The most events of the schedule that one block of `blockSize` frames
// takes, for maxEventsPerBlock; at least 1.
std::size_t busiestBlock(std::span<const ScheduledEvent> schedule, std::int32_t blockSize);
