/*
 * Renders a stretch of frames offline: it puts the events in frame order, has a BlockEngine run
 * the plugin over consecutive blocks, and gathers the outputs at their absolute frames.
 */
#include "host/render.h"

#include <algorithm>

#include "host/block_engine.h"
#include "host/host_error.h"

std::vector<RenderedOutput> render(PluginInstance& plugin, std::vector<ScheduledEvent> events, std::int64_t length,
                                   const RenderOptions& options) {
    // A block of no frames would never bring the loop below to its end.
    if (options.blockSize < 1) {
        throw HostError("block size must be at least 1");
    }
    const auto byFrame = [](const ScheduledEvent& a, const ScheduledEvent& b) { return a.frame < b.frame; };
    if (!std::is_sorted(events.begin(), events.end(), byFrame)) {
        std::stable_sort(events.begin(), events.end(), byFrame);
    }
    BlockEngine engine(plugin, events, busiestBlock(events, options.blockSize), options.honourSleep);
    std::vector<RenderedOutput> rendered;
    while (engine.position() < length) {
        // The last block is cut to fit: length 100 with blocks of 64 gives 64, then 36.
        const auto count =
            static_cast<std::int32_t>(std::min<std::int64_t>(options.blockSize, length - engine.position()));
        const BlockEngine::Block block = engine.run(count);
        if (block.skipped) {
            continue;
        }
        const OutputBuffer& outputs = engine.outputs();
        if (outputs.dropped() != 0) {
            throw HostError("the plugin sent more in one block than the host keeps: use smaller blocks");
        }
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            const OutputBuffer::Output output = outputs[i];
            // Timestamps count from the block's start: 5 in a block starting at 64 becomes 69. The
            // bytes are copied, since the buffer is reused.
            rendered.push_back({block.start + output.timestamp, output.pinId, output.bytes});
        }
    }
    return rendered;
}
