#pragma once

#include <cstddef>
#include <cstdint>

// The host's event record. The host owns the list; a plugin reads it only
// during the processBlock call that hands it over. Events are in
// non-decreasing timestamp order, below the block's count; each holds one
// value or one MIDI message (encodings: module/gmpi.h).
struct HostEvent {
    std::int32_t timestamp; // sample offset within the block
    std::int32_t type;      // an MpEventType code; others are skipped
    std::int32_t pinId;
    std::int32_t size; // number of data bytes
    std::uint8_t inlineData[8];
    const void* data;      // the data when not null, else inlineData
    const HostEvent* next; // null after the last event
};

static_assert(sizeof(void*) == 8, "the event record is laid out for 64-bit pointers");
static_assert(sizeof(HostEvent) == 40, "HostEvent is written by the host at fixed offsets");
static_assert(offsetof(HostEvent, timestamp) == 0 && offsetof(HostEvent, type) == 4 &&
                  offsetof(HostEvent, pinId) == 8 && offsetof(HostEvent, size) == 12 &&
                  offsetof(HostEvent, inlineData) == 16 && offsetof(HostEvent, data) == 24 &&
                  offsetof(HostEvent, next) == 32,
              "HostEvent is written by the host at fixed offsets");

enum class MpEventType : std::int32_t {
    PinValue = 100,
    PinStateA = 101,
    PinStateB = 102,
    Midi = 103,
    RefreshOutputs = 104,
};
