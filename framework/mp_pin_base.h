#pragma once

#include <cstdint>

#include "framework/document_pin.h"

#include "framework/event_payload.h"
#include "module/pin_codes.h"

class MpPluginBase;

// A member operation of the plugin, called on the pin's plugin with every
// event dispatched to the pin. May be empty; noexcept, as processBlock is.
using EventHandler = void (MpPluginBase::*)(const HostEvent& event) noexcept;

// Base of every pin. Pins are members of the concrete plugin; registerPin
// sets id, plugin and handler once.
class MpPinBase {
public:
    MpPinBase() = default;
    MpPinBase(const MpPinBase&) = delete;
    MpPinBase& operator=(const MpPinBase&) = delete;
    virtual ~MpPinBase() = default;

    virtual void attachBuffer(void* buffer) = 0;
    // The three passes over one timestamp's events: apply, dispatch, finish.
    virtual void applyEvent(const HostEvent& event);
    virtual void dispatchEvent(const HostEvent& event);
    virtual void finishEvent(const HostEvent& event);
    virtual PinDatatype datatype() const = 0;
    virtual PinDirection direction() const = 0;
    // Bound by registerPin for an input registered without a handler.
    virtual EventHandler defaultHandler() const = 0;
    virtual void sendValue() = 0;
    // Where the description document starts it (MpPluginBase::startAsDocumented):
    // a value pin takes its default and an enum's count of choices; others ignore it.
    virtual void startAt(const DocumentPin&) {}

    std::int32_t id = -1;
    MpPluginBase* plugin = nullptr;
    EventHandler handler = nullptr;

protected:
    // timestamp -1 stands for the position of the events being applied.
    void sendToHost(std::int32_t timestamp, std::int32_t size, const void* bytes);
};
