#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <vector>

#include "module/host_event.h"

// A host's events for one block, linked in the order they are added when
// first() hands them over. A reference from an add stays valid until the next
// add or clear(). Bytes passed by pointer belong to the caller and must
// outlive the block. With a capacity, adds up to it never allocate.
class EventList {
public:
    EventList() = default;
    explicit EventList(std::size_t capacity) { records.reserve(capacity); }
    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;

    // Any type code, valid or not. size is the count of inlineBytes; only the
    // first eight fit in the record, so a longer list makes an oversized record.
    HostEvent& addRaw(std::int32_t timestamp, std::int32_t type, std::int32_t pinId,
                      std::initializer_list<std::uint8_t> inlineBytes = {}) {
        return record(timestamp, type, pinId, static_cast<std::int32_t>(inlineBytes.size()),
                      std::span<const std::uint8_t>(inlineBytes.begin(), inlineBytes.size()), false);
    }

    HostEvent& add(std::int32_t timestamp, MpEventType type, std::int32_t pinId,
                   std::initializer_list<std::uint8_t> inlineBytes = {}) {
        return addRaw(timestamp, static_cast<std::int32_t>(type), pinId, inlineBytes);
    }

    // A value pin's new value, four bytes inside the record.
    HostEvent& value(std::int32_t timestamp, std::int32_t pinId, std::int32_t v) {
        HostEvent& event = append(timestamp, static_cast<std::int32_t>(MpEventType::PinValue), pinId);
        event.size = sizeof v;
        std::memcpy(event.inlineData, &v, sizeof v);
        return event;
    }

    // MIDI as a host sends it: inside the record when it fits, else by pointer.
    HostEvent& midi(std::int32_t timestamp, std::int32_t pinId, std::span<const std::uint8_t> bytes) {
        if (bytes.size() > sizeof(HostEvent::inlineData)) {
            return midiByPointer(timestamp, pinId, bytes.data(), static_cast<std::int32_t>(bytes.size()));
        }
        HostEvent& event = append(timestamp, static_cast<std::int32_t>(MpEventType::Midi), pinId);
        event.size = static_cast<std::int32_t>(bytes.size());
        if (!bytes.empty()) {
            std::memcpy(event.inlineData, bytes.data(), bytes.size());
        }
        return event;
    }

    // MIDI by pointer whatever its size.
    HostEvent& midiByPointer(std::int32_t timestamp, std::int32_t pinId, const std::uint8_t* bytes, std::int32_t size) {
        HostEvent& event = append(timestamp, static_cast<std::int32_t>(MpEventType::Midi), pinId);
        event.data = bytes;
        event.size = size;
        return event;
    }

    // A record as any host might write it, its size as given: the bytes
    // inside the record (the first eight at most; a size past eight makes an
    // oversized record), or pointed at, when they must outlive the block.
    HostEvent& record(std::int32_t timestamp, std::int32_t type, std::int32_t pinId, std::int32_t size,
                      std::span<const std::uint8_t> bytes, bool byPointer) {
        HostEvent& event = append(timestamp, type, pinId);
        event.size = size;
        if (byPointer) {
            event.data = bytes.empty() ? nullptr : bytes.data();
        } else if (!bytes.empty()) {
            std::memcpy(event.inlineData, bytes.data(), std::min(bytes.size(), sizeof event.inlineData));
        }
        return event;
    }

    // What processBlock is given: the first record, or null for none.
    const HostEvent* first() const {
        for (std::size_t i = 0; i < records.size(); ++i) {
            records[i].next = i + 1 < records.size() ? &records[i + 1] : nullptr;
        }
        return records.empty() ? nullptr : &records.front();
    }
    bool empty() const { return records.empty(); }
    std::size_t size() const { return records.size(); }
    // Whether the next add would allocate.
    bool full() const { return records.size() == records.capacity(); }
    void clear() { records.clear(); }
    // Room for this many records without allocating.
    void reserve(std::size_t capacity) { records.reserve(capacity); }

private:
    HostEvent& append(std::int32_t timestamp, std::int32_t type, std::int32_t pinId) {
        HostEvent& event = records.emplace_back();
        std::memset(&event, 0, sizeof event);
        event.timestamp = timestamp;
        event.type = type;
        event.pinId = pinId;
        return event;
    }

    mutable std::vector<HostEvent> records; // linked by first()
};
