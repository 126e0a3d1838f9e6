#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "framework/mp_pin_base.h"

// A value input: takes its value from PinValue events and flags the change
// from the first to the last pass of that event's group.
template <typename T, std::int32_t datatypeCode>
class MpControlPinBase : public MpPinBase {
    static_assert(std::is_same_v<T, int> || std::is_same_v<T, bool>, "value pins hold int or bool");
    static_assert(sizeof(int) == 4, "int pins carry a 32-bit value");

public:
    void attachBuffer(void*) override {}

    void applyEvent(const HostEvent& event) override {
        if (event.type == static_cast<std::int32_t>(MpEventType::PinValue)) {
            const EventPayload payload = eventPayload(event);
            assignBytes(payload.size, payload.bytes);
            hasChanged = true;
        }
    }

    void finishEvent(const HostEvent& event) override {
        if (event.type == static_cast<std::int32_t>(MpEventType::PinValue)) {
            hasChanged = false;
        }
    }

    PinDatatype datatype() const override { return static_cast<PinDatatype>(datatypeCode); }
    EventHandler defaultHandler() const override { return nullptr; }
    void sendValue() override { sendToHost(-1, valueSize(), valueBytes()); }

    // Reads at most size bytes, and never more than the value holds.
    virtual void assignBytes(std::int32_t size, const void* bytes) {
        if constexpr (std::is_same_v<T, int>) {
            // Bytes beyond size keep their contents.
            const auto count = static_cast<std::size_t>(std::clamp(size, 0, 4));
            std::memcpy(&value, bytes, count);
        } else {
            if (size == 4) {
                std::int32_t word;
                std::memcpy(&word, bytes, 4);
                value = word != 0;
            } else if (size >= 1) {
                value = *static_cast<const std::uint8_t*>(bytes) != 0;
            }
        }
    }
    void startAt(const DocumentPin& documented) override {
        value = static_cast<T>(documented.defaultValue);
        choices = documented.choices;
    }

    virtual std::int32_t valueSize() const { return sizeof(T); }
    virtual const void* valueBytes() const { return &value; }

    T value{};
    bool hasChanged = false;
    // An enum pin's number of choices, where the code states it: the pin
    // check holds it to the document's list (0: not stated).
    std::int32_t choices = 0;
};

template <typename T, std::int32_t directionCode, std::int32_t datatypeCode>
class MpControlPin : public MpControlPinBase<T, datatypeCode> {
public:
    PinDirection direction() const override { return static_cast<PinDirection>(directionCode); }
};

// The value pins by name; the template arguments are the pin codes.
template <typename T, PinDirection direction, PinDatatype datatype>
using ControlPinOf = MpControlPin<T, static_cast<std::int32_t>(direction), static_cast<std::int32_t>(datatype)>;
using BoolInPin = ControlPinOf<bool, PinDirection::In, PinDatatype::Bool>;
using BoolOutPin = ControlPinOf<bool, PinDirection::Out, PinDatatype::Bool>;
using IntInPin = ControlPinOf<int, PinDirection::In, PinDatatype::Int>;
using IntOutPin = ControlPinOf<int, PinDirection::Out, PinDatatype::Int>;
