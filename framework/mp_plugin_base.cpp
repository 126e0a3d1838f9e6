/*
 * Implements what plugins share: interface lookup and lifetime, the host connection, the pin table
 * and the routes between pins and host. Registration fixes the pin ids; attachHost obtains the
 * host interfaces, one of which outputPinData needs, and the destructor releases them. Incoming
 * MIDI runs from a pin's handler through forwardMidiEvent and onMidiInput to receiveMidi, while a
 * value pin's sendValue ends in outputPinData.
 */
#include "framework/mp_plugin_base.h"

#include "module/foreign_calls.h"
#include "module/identifier_values.h"
#include "module/result_codes.h"

GMPI_CALLS_HOST MpPluginBase::~MpPluginBase() {
    if (hostAux != nullptr) {
        hostAux->release();
    }
    if (hostServices != nullptr) {
        hostServices->release();
    }
}

std::int32_t MpPluginBase::queryInterface(const gmpi::MpInterfaceId* iid, void** object) noexcept {
    if (iid == nullptr || object == nullptr) {
        return gmpi::MP_FAIL;
    }
    *object = nullptr;
    // The unknown interface is answered with the IMpPlugin view, so asking through any view gives
    // the same pointer.
    if (*iid == gmpi::MP_IID_UNKNOWN || *iid == gmpi::MP_IID_PLUGIN) {
        *object = static_cast<gmpi::IMpPlugin*>(this);
    } else if (*iid == gmpi::MP_IID_PLUGIN2) {
        *object = static_cast<gmpi::IMpPlugin2*>(this);
    } else if (*iid == gmpi::MP_IID_LEGACY_INITIALIZATION) {
        *object = static_cast<gmpi::IMpLegacyInitialization*>(this);
    } else {
        return gmpi::MP_NOSUPPORT;
    }
    addRef();
    return gmpi::MP_OK;
}

std::int32_t MpPluginBase::addRef() noexcept { return ++refCount; }

std::int32_t MpPluginBase::release() noexcept {
    // The count starts at 1, so a creator's single release deletes the object; after that no
    // member may be read, hence the literal 0.
    if (--refCount == 0) {
        delete this;
        return 0;
    }
    return refCount;
}

GMPI_CALLS_HOST std::int32_t MpPluginBase::attachHost(gmpi::IMpUnknown* host) noexcept {
    if (host == nullptr) {
        return gmpi::MP_FAIL;
    }
    void* aux = nullptr;
    void* services = nullptr;
    // A failed query gives no reference, whatever it wrote: nothing to keep.
    if (host->queryInterface(&gmpi::MP_IID_HOST_AUX, &aux) != gmpi::MP_OK) {
        aux = nullptr;
    }
    const std::int32_t result = host->queryInterface(&gmpi::MP_IID_HOST_SERVICES, &services);
    if (result != gmpi::MP_OK) {
        services = nullptr;
    }
    // Old references go only after the queries, so attaching the same host again cannot drop its
    // last reference in between.
    if (hostAux != nullptr) {
        hostAux->release();
    }
    if (hostServices != nullptr) {
        hostServices->release();
    }
    // The host stored the addresses of its interface bases.
    hostAux = static_cast<IMpHostAux*>(aux);
    hostServices = static_cast<IMpHostServices*>(services);
    // Only the services query decides the result: a host without the aux interface still attaches.
    return result;
}

std::int32_t MpPluginBase::assignBuffer(std::int32_t pinId, void* buffer) noexcept {
    MpPinBase* pin = findPin(pinId);
    if (pin == nullptr || buffer == nullptr) {
        return gmpi::MP_FAIL;
    }
    pin->attachBuffer(buffer);
    return gmpi::MP_OK;
}

// Both views reach this one function. A derived class that overrides it
// replaces both; otherwise the call through the other view meets the guard,
// so every call answers 0.
std::int32_t MpPluginBase::deliverMessage(std::int32_t id, std::int32_t size, const void* data) noexcept {
    if (inMessageCall) {
        return 0;
    }
    inMessageCall = true;
    const std::int32_t result = static_cast<gmpi::IMpPlugin2*>(this)->deliverMessage(id, size, data);
    inMessageCall = false;
    return result;
}

void MpPluginBase::receiveMidi(std::int32_t, const std::uint8_t*, std::int32_t) noexcept {}

void MpPluginBase::onMidiInput(std::int32_t pinId, const std::uint8_t* bytes, std::int32_t size) noexcept {
    receiveMidi(pinId, bytes, size);
}

void MpPluginBase::onPinsChanged() noexcept {}

void MpPluginBase::refreshOutputs() noexcept {
    for (MpPinBase* pin : pins) {
        // MIDI outputs pass this test too, but their sendValue does nothing.
        if (pin->direction() == PinDirection::Out) {
            pin->sendValue();
        }
    }
}

void MpPluginBase::forwardMidiEvent(const HostEvent& event) noexcept {
    // The bytes lie in the event or in the host's data, so a receiver that needs them after the
    // block must copy them.
    const EventPayload payload = eventPayload(event);
    onMidiInput(event.pinId, payload.bytes, payload.size);
}

GMPI_CALLS_HOST void MpPluginBase::outputPinData(std::int32_t timestamp, std::int32_t pinId, std::int32_t size,
                                                 const void* bytes) {
    if (hostServices == nullptr) {
        return;
    }
    hostServices->outputPinData(timestamp == -1 ? blockPosition : timestamp, pinId, size, bytes);
}

void MpPluginBase::registerPin(MpPinBase& pin, EventHandler handler) {
    // The id is the table's size before add: the third pin gets 2.
    const std::int32_t id = pins.nextId();
    pin.id = id;
    pin.plugin = this;
    pin.handler = handler;
    // An output registered without a handler keeps null, and dispatchEvent skips it.
    if (handler == nullptr && pin.direction() == PinDirection::In) {
        pin.handler = pin.defaultHandler();
    }
    pins.add(pin);
}

void MpPluginBase::startAsDocumented(std::span<const DocumentPin> documented) noexcept {
    // The index serves as pin id, so the list must follow registration order; entries beyond the
    // last pin are skipped.
    for (std::size_t i = 0; i < documented.size(); ++i) {
        if (MpPinBase* pin = findPin(static_cast<std::int32_t>(i))) {
            pin->startAt(documented[i]);
        }
    }
}
