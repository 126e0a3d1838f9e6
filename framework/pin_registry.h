#pragma once

#include <cstdint>
#include <vector>

#include "framework/mp_pin_base.h"

// The plugin's pins by id, in ascending order. Pins get the ids 0, 1, 2, ...
// in registration order, so a flat table indexed by id finds any of them in
// one step; any other 32-bit id finds nothing. The table points at the pins
// and does not own them: they are members of the plugin.
class PinRegistry {
public:
    // The id the next pin gets: the largest so far plus 1, or 0.
    std::int32_t nextId() const { return static_cast<std::int32_t>(byId.size()); }

    // Grows the table: for the plugin's constructor, never while processing.
    void add(MpPinBase& pin) {
        if (byId.empty()) {
            byId.reserve(typicalPinCount); // one allocation for a plugin of a few pins
        }
        byId.push_back(&pin);
    }

    MpPinBase* find(std::int32_t id) const noexcept {
        return static_cast<std::uint32_t>(id) < byId.size() ? byId[static_cast<std::uint32_t>(id)] : nullptr;
    }

    std::size_t size() const noexcept { return byId.size(); }
    bool empty() const noexcept { return byId.empty(); }
    auto begin() const noexcept { return byId.begin(); }
    auto end() const noexcept { return byId.end(); }

private:
    static constexpr std::size_t typicalPinCount = 8;
    std::vector<MpPinBase*> byId;
};
