#pragma once

#include <cstdint>

#include "framework/mp_pin_base.h"

// Brings MIDI events to the plugin's onMidiInput through its default handler.
class MidiInPin : public MpPinBase {
public:
    void attachBuffer(void*) override {}
    PinDatatype datatype() const override { return PinDatatype::Midi; }
    PinDirection direction() const override { return PinDirection::In; }
    EventHandler defaultHandler() const override;
    void sendValue() override {}
};

class MidiOutPin : public MidiInPin {
public:
    PinDirection direction() const override { return PinDirection::Out; }
    EventHandler defaultHandler() const override { return nullptr; }

    // timestamp -1 stands for the position of the events being applied.
    virtual void sendMidi(const std::uint8_t* bytes, std::int32_t size, std::int32_t timestamp) {
        sendToHost(timestamp, size, bytes);
    }
};
