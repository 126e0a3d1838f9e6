/*
 * Gives pins their default passes, of which only dispatch acts, and sends output through the
 * owning plugin.
 */
#include "framework/mp_pin_base.h"

#include "framework/mp_plugin_base.h"

void MpPinBase::applyEvent(const HostEvent&) {}

void MpPinBase::dispatchEvent(const HostEvent& event) {
    if (handler != nullptr) {
        (plugin->*handler)(event);
    }
}

void MpPinBase::finishEvent(const HostEvent&) {}

void MpPinBase::sendToHost(std::int32_t timestamp, std::int32_t size, const void* bytes) {
    // Null until registerPin has run; an unregistered pin sends nothing.
    if (plugin != nullptr) {
        plugin->outputPinData(timestamp, id, size, bytes);
    }
}
