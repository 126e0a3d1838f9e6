#include "host/render.h"

#include <algorithm>
#include <cstring>

#include "host/host_error.h"

std::vector<RenderedOutput> render(PluginInstance& plugin, std::vector<ScheduledEvent> events, std::int64_t length,
                                   const RenderOptions& options) {
    if (options.blockSize < 1) {
        throw HostError("block size must be at least 1");
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const ScheduledEvent& a, const ScheduledEvent& b) { return a.sample < b.sample; });

    std::vector<RenderedOutput> rendered;
    std::vector<HostEvent> records;
    std::size_t next = 0;
    bool asleep = false;
    for (std::int64_t start = 0; start < length; start += options.blockSize) {
        const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(options.blockSize, length - start));
        records.clear();
        for (; next < events.size() && events[next].sample < start + count; ++next) {
            const ScheduledEvent& scheduled = events[next];
            HostEvent record{};
            record.timestamp = static_cast<std::int32_t>(std::max<std::int64_t>(scheduled.sample - start, 0));
            record.pinId = scheduled.pinId;
            if (scheduled.isMidi) {
                record.type = static_cast<std::int32_t>(MpEventType::Midi);
                record.size = static_cast<std::int32_t>(scheduled.bytes.size());
                // Short messages travel inside the record, longer ones by pointer.
                if (scheduled.bytes.size() <= sizeof record.inlineData) {
                    std::memcpy(record.inlineData, scheduled.bytes.data(), scheduled.bytes.size());
                } else {
                    record.data = scheduled.bytes.data();
                }
            } else {
                record.type = static_cast<std::int32_t>(MpEventType::PinValue);
                record.size = 4;
                std::memcpy(record.inlineData, &scheduled.value, 4);
            }
            records.push_back(record);
        }
        if (asleep && records.empty()) {
            continue;
        }
        for (std::size_t i = 0; i + 1 < records.size(); ++i) {
            records[i].next = &records[i + 1];
        }
        plugin.outputs().clear();
        plugin.processBlock(count, records.empty() ? nullptr : records.data());
        for (PinOutput& output : plugin.outputs()) {
            rendered.push_back({start + output.timestamp, output.pinId, std::move(output.bytes)});
        }
        asleep = options.honourSleep && plugin.sleepRequested();
    }
    return rendered;
}
