/*
 * Walks a frame-ordered schedule with one cursor and hands the driver each block's events before
 * it calls the plugin. The cursor and the start frame carry over between calls, so blocks follow
 * one another without gaps and an event is taken once. The plugin's sleep request, read after a
 * processed block, decides whether the next eventless one may be skipped.
 */
#include "host/block_engine.h"

#include <algorithm>

BlockEngine::BlockEngine(PluginInstance& plugin, std::span<const ScheduledEvent> schedule,
                         std::size_t maxEventsPerBlock, bool honourSleep)
        : plugin(plugin), schedule(schedule), driver(plugin, std::max<std::size_t>(maxEventsPerBlock, 1)),
          honourSleep(honourSleep) {}

BlockEngine::Block BlockEngine::run(std::int32_t frames, BlockHooks* hooks) noexcept {
    const Block block{start, frames, false};
    // A block of 0 frames still has its start, where its events are.
    const std::int64_t end = start + std::max<std::int32_t>(frames, 1);
    bool any = false;
    for (; next < schedule.size() && schedule[next].frame < end; ++next) {
        const ScheduledEvent& event = schedule[next];
        // An event before the block's start lands on frame 0.
        const auto frame = static_cast<std::int32_t>(std::max<std::int64_t>(event.frame - start, 0));
        driver.record(frame, event.type, event.pinId, event.size, event.bytes, event.byPointer);
        any = true;
    }
    start += frames;
    // Checked after recording: a skipped block left no records behind in the driver.
    if (honourSleep && asleep && !any) {
        ++skipped;
        return {block.start, frames, true};
    }
    driver.run(frames, hooks);
    asleep = plugin.sleepRequested();
    return block;
}

std::size_t busiestBlock(std::span<const ScheduledEvent> schedule, std::int32_t blockSize) {
    std::size_t busiest = 1;
    const std::int64_t size = std::max<std::int32_t>(blockSize, 1);
    for (std::size_t first = 0, last = 0; first < schedule.size(); first = last) {
        // With size 64, frames 10, 63 and 64 fall in blocks 0, 0 and 1, so the busiest takes 2.
        const std::int64_t block = schedule[first].frame / size;
        for (last = first; last < schedule.size() && schedule[last].frame / size == block; ++last) {
        }
        busiest = std::max(busiest, last - first);
    }
    return busiest;
}
