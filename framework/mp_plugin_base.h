#pragma once

#include <cstdint>
#include <span>

#include "module/host_event.h"
#include "module/host_interfaces.h"
#include "framework/document_pin.h"
#include "framework/mp_pin_base.h"
#include "framework/pin_registry.h"
#include "module/plugin_interfaces.h"

// MpPluginBase, the base of every plugin: the four views a host sees, one
// reference count for all of them, the connection to the host, and the
// registry of pins.
//
// Views with the same operation reach one overrider: prepare, assignBuffer,
// attachHost, processBlock and deliverMessage are each one function of the
// object, whichever slot the host calls.
class MpPluginBase : public gmpi::IMpPlugin,
                     public gmpi::IMpPlugin2,
                     public IoldSchoolInitialisation,
                     public gmpi::IMpLegacyInitialization {
public:
    MpPluginBase() = default;
    MpPluginBase(const MpPluginBase&) = delete;
    MpPluginBase& operator=(const MpPluginBase&) = delete;

    std::int32_t queryInterface(const gmpi::MpInterfaceId* iid, void** object) noexcept override;
    std::int32_t addRef() noexcept override;
    std::int32_t release() noexcept override;

    // Releases what an earlier call obtained, so a second attach leaks nothing.
    std::int32_t attachHost(gmpi::IMpUnknown* host) noexcept override;
    std::int32_t prepare() noexcept override { return 0; }
    std::int32_t assignBuffer(std::int32_t pinId, void* buffer) noexcept override;
    std::int32_t deliverMessage(std::int32_t id, std::int32_t size, const void* data) noexcept override;

    // The class's own table, after the interface slots.
    virtual ~MpPluginBase();
    // The plugin's callbacks run inside processBlock, which the host calls
    // through a C slot: an exception leaving one would end the host, so each is
    // noexcept and an override that may throw does not compile.
    virtual void receiveMidi(std::int32_t pinId, const std::uint8_t* bytes, std::int32_t size) noexcept;
    virtual void onMidiInput(std::int32_t pinId, const std::uint8_t* bytes, std::int32_t size) noexcept;
    // Once per event group that changed a pin, after the group's MIDI.
    virtual void onPinsChanged() noexcept;
    virtual void onInputStreaming(bool streaming) noexcept = 0;
    virtual void refreshOutputs() noexcept;

    // Default handler of MIDI inputs.
    void forwardMidiEvent(const HostEvent& event) noexcept;

    // One output to the host. timestamp -1 becomes blockPosition. Skipped
    // when the host offered no IMpHostServices.
    void outputPinData(std::int32_t timestamp, std::int32_t pinId, std::int32_t size, const void* bytes);

    // The registered pin with this id, or null.
    MpPinBase* findPin(std::int32_t pinId) const noexcept { return pins.find(pinId); }

protected:
    // When the plugin may ask the host to let it sleep.
    enum class SleepMode : std::int32_t {
        Automatic = -1, // while no input streams
        Never = 0,
        Always = 1,
    };

    // For the concrete plugin's constructor: ids count up from 0 in call order.
    void registerPin(MpPinBase& pin, EventHandler handler = nullptr);
    // After registering: every value pin starts at its document's default,
    // its enum choices counted as the document lists them, from the header
    // qv_document_header writes (a plugin that plays as documented before
    // the host sends its values; the pins of a plugin that does not call it
    // hold 0 until then).
    void startAsDocumented(std::span<const DocumentPin> documented) noexcept;

    std::int32_t refCount = 1;
    IMpHostServices* hostServices = nullptr;
    IMpHostAux* hostAux = nullptr;
    PinRegistry pins;
    std::int32_t blockPosition = 0;
    std::int32_t sleepCountdown = 0;
    std::int32_t streamingInputs = 0;
    SleepMode sleepMode = SleepMode::Automatic;
    bool noEventsAhead = true;
    bool inMessageCall = false;
};
