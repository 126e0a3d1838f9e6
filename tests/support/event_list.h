/*
 * Builds a linked list of host events for tests. The add functions all end in addRaw, which
 * appends a zeroed record, fills it and links the previous one to it; first() gives the head to
 * walk from. Records belong to the list, so pointers into it last only as long as it does.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <initializer_list>

#include "module/host_event.h"

// Builds a host's event list: records linked in the order they are added.
class EventList {
public:
    EventList() = default;
    // A copy's next pointers would still lead into the source's records.
    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;

    HostEvent& add(std::int32_t timestamp, MpEventType type, std::int32_t pinId,
                   std::initializer_list<std::uint8_t> inlineBytes = {}) {
        return addRaw(timestamp, static_cast<std::int32_t>(type), pinId, inlineBytes);
    }

    HostEvent& addRaw(std::int32_t timestamp, std::int32_t type, std::int32_t pinId,
                      std::initializer_list<std::uint8_t> inlineBytes = {}) {
        HostEvent& event = records.emplace_back();
        // Zeroing also leaves next null, which ends the list at the newest record.
        std::memset(&event, 0, sizeof event);
        event.timestamp = timestamp;
        event.type = type;
        event.pinId = pinId;
        event.size = static_cast<std::int32_t>(inlineBytes.size());
        std::size_t i = 0;
        for (std::uint8_t byte : inlineBytes) {
            if (i < 8) {
                event.inlineData[i] = byte;
            }
            ++i;
        }
        if (records.size() > 1) {
            // The new record is already in the deque, so the previous one is second from the end.
            records[records.size() - 2].next = &event;
        }
        return event;
    }

    HostEvent& value(std::int32_t timestamp, std::int32_t pinId, std::int32_t v) {
        std::uint8_t bytes[4];
        // The value travels as its four bytes in the machine's own order.
        std::memcpy(bytes, &v, 4);
        return add(timestamp, MpEventType::PinValue, pinId, {bytes[0], bytes[1], bytes[2], bytes[3]});
    }

    // MIDI bytes by pointer: the caller keeps them alive.
    HostEvent& midi(std::int32_t timestamp, std::int32_t pinId, const std::uint8_t* bytes, std::int32_t size) {
        HostEvent& event = add(timestamp, MpEventType::Midi, pinId);
        event.data = bytes;
        // add() was given no inline bytes and set the size to 0, so the real length is set
        // afterwards.
        event.size = size;
        return event;
    }

    const HostEvent* first() const { return records.empty() ? nullptr : &records.front(); }

private:
    std::deque<HostEvent> records; // stable addresses
};
