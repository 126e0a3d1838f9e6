/*
 * Collects a block's events in a list of fixed capacity, then hands them to the plugin in a single
 * processBlock call. When the list is full, each adding method refuses the new event and counts
 * it, leaving those already queued untouched.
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

bool BlockDriver::record(std::int32_t frame, std::int32_t type, std::int32_t pinId, std::int32_t size,
                         std::span<const std::uint8_t> bytes, bool byPointer) noexcept {
    if (events.full()) {
        ++dropped;
        return false;
    }
    events.record(frame, type, pinId, size, bytes, byPointer);
    return true;
}

const OutputBuffer& BlockDriver::run(std::int32_t frames, BlockHooks* hooks) noexcept {
    const HostEvent* first = events.first();
    if (hooks != nullptr) {
        hooks->before(first);
    }
    plugin.processBlock(frames, first);
    if (hooks != nullptr) {
        hooks->after(first);
    }
    // Cleared only after the second hook, which is given the same records as the first; clearing
    // also frees the capacity for the next block.
    events.clear();
    return plugin.outputs();
}
