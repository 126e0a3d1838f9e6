#pragma once

#include <cstdint>
#include <vector>

#include "host/plugin_instance.h"
#include "host/scheduled_event.h"
#include "midi/message_bytes.h"

struct RenderedOutput {
    std::int64_t sample;
    std::int32_t pinId;
    gmpi::midi::MessageBytes bytes;
    bool operator==(const RenderedOutput&) const = default;
};

struct RenderOptions {
    std::int32_t blockSize = 64;
    // Skip blocks without events after the plugin asked to sleep, as a real
    // host may. The outputs are the same either way.
    bool honourSleep = false;
};

// Drives the plugin block by block over [0, length) with the events (a
// sample is a frame of the render), which are applied in sample order
// (events at one sample keep their order): a caller that has them in order
// already passes them so, and no sort is made.
std::vector<RenderedOutput> render(PluginInstance& plugin, std::vector<ScheduledEvent> events, std::int64_t length,
                                   const RenderOptions& options);
