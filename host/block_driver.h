#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "host/block_hooks.h"
#include "host/event_list.h"
#include "host/output_buffer.h"
#include "host/plugin_instance.h"

// Runs a plugin one block at a time, as a host does: the block's events in,
// in order, and what the plugin sent back with its frames. Events live in
// storage reserved up front, so that a real-time caller allocates nothing;
// past it an event is dropped and counted. Live play drives the module
// through this, and the block engine plays a schedule through it.
class BlockDriver {
public:
    explicit BlockDriver(PluginInstance& plugin, std::size_t maxEvents = 4096);

    // False when the block is full and the event was dropped.
    bool value(std::int32_t frame, std::int32_t pinId, std::int32_t v) noexcept;
    // Inside the record up to 8 bytes, else by pointer: the bytes must last
    // until run() returns.
    bool midi(std::int32_t frame, std::int32_t pinId, std::span<const std::uint8_t> bytes) noexcept;
    // A record with every field as given (see EventList::record).
    bool record(std::int32_t frame, std::int32_t type, std::int32_t pinId, std::int32_t size,
                std::span<const std::uint8_t> bytes, bool byPointer) noexcept;

    bool empty() const { return events.empty(); }
    // Runs the block over `frames` with the events added since the last
    // run; they are gone afterwards. The outputs stay until the next run.
    // hooks, if given, see the records just before and just after the call.
    const OutputBuffer& run(std::int32_t frames, BlockHooks* hooks = nullptr) noexcept;
    // Whether the plugin asked to sleep in the last block.
    bool sleepRequested() const { return plugin.sleepRequested(); }
    std::uint64_t droppedEvents() const { return dropped; }

private:
    PluginInstance& plugin;
    EventList events;
    std::uint64_t dropped = 0;
};
