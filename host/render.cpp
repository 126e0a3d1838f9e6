/*
 * Renders a plugin offline: events are put in sample order, handed to a BlockDriver block by block
 * with frames relative to the block start, and the outputs are collected at absolute sample
 * positions. The driver is sized beforehand for the fullest block. A block that overflows the
 * output buffer ends the render with a HostError, and nothing partial is returned.
 */
#include "host/render.h"

#include <algorithm>

#include "host/block_driver.h"
#include "host/host_error.h"

std::vector<RenderedOutput> render(PluginInstance& plugin, std::vector<ScheduledEvent> events, std::int64_t length,
                                   const RenderOptions& options) {
    if (options.blockSize < 1) {
        throw HostError("block size must be at least 1");
    }
    const auto bySample = [](const ScheduledEvent& a, const ScheduledEvent& b) { return a.sample < b.sample; };
    if (!std::is_sorted(events.begin(), events.end(), bySample)) {
        std::stable_sort(events.begin(), events.end(), bySample);
    }

    std::vector<RenderedOutput> rendered;
    // Room for the busiest block's events.
    std::size_t busiest = 1;
    // Counts each run of sorted events that share a block number: with blocks of 64, samples 0, 63
    // and 64 fall in blocks 0, 0 and 1, so busiest is 2.
    for (std::size_t first = 0, last = 0; first < events.size(); first = last) {
        const std::int64_t block = events[first].sample / options.blockSize;
        for (last = first; last < events.size() && events[last].sample / options.blockSize == block; ++last) {
        }
        busiest = std::max(busiest, last - first);
    }
    BlockDriver driver(plugin, busiest);
    std::size_t next = 0;
    bool asleep = false;
    for (std::int64_t start = 0; start < length; start += options.blockSize) {
        const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(options.blockSize, length - start));
        // With length 100 and blocks of 64, the second block starts at 64 and has 36 frames, so an
        // event at 70 gets frame 6. Events at or past length are not delivered.
        for (; next < events.size() && events[next].sample < start + count; ++next) {
            const ScheduledEvent& scheduled = events[next];
            const auto frame = static_cast<std::int32_t>(std::max<std::int64_t>(scheduled.sample - start, 0));
            if (scheduled.isMidi) {
                driver.midi(frame, scheduled.pinId, scheduled.bytes);
            } else {
                driver.value(frame, scheduled.pinId, scheduled.value);
            }
        }
        // asleep stays set across skipped blocks, until a block with events runs and the plugin's
        // request is read afresh.
        if (asleep && driver.empty()) {
            continue;
        }
        const OutputBuffer& outputs = driver.run(count);
        if (outputs.dropped() != 0) {
            throw HostError("the plugin sent more in one block than the host keeps: use smaller blocks");
        }
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            const OutputBuffer::Output output = outputs[i];
            rendered.push_back({start + output.timestamp, output.pinId, output.bytes});
        }
        asleep = options.honourSleep && driver.sleepRequested();
    }
    return rendered;
}
