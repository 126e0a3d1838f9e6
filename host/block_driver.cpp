/*
 * Collects a block's events in a list of fixed capacity, then hands them to the plugin and empties
 * the list for the next block.
 */
#include "host/block_driver.h"

BlockDriver::BlockDriver(PluginInstance& plugin, std::size_t maxEvents) : plugin(plugin), events(maxEvents) {}

bool BlockDriver::value(std::int32_t frame, std::int32_t pinId, std::int32_t v) noexcept {
    if (events.full()) {
        ++dropped;
        return false;
    }
    events.value(frame, pinId, v); // within the reserved storage: no allocation
    return true;
}

bool BlockDriver::midi(std::int32_t frame, std::int32_t pinId, std::span<const std::uint8_t> bytes) noexcept {
    if (events.full()) {
        ++dropped;
        return false;
    }
    events.midi(frame, pinId, bytes);
    return true;
}

const OutputBuffer& BlockDriver::run(std::int32_t frames) noexcept {
    plugin.processBlock(frames, events.first());
    // Cleared only after processBlock has returned, since the plugin reads the events from this
    // list while it runs.
    events.clear();
    return plugin.outputs();
}
