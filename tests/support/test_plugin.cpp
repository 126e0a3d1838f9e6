/*
 * Records what the framework calls on the plugin, so that tests can check it afterwards. Each hook
 * adds a tag to one shared log, which gives the order across hooks, while details go to separate
 * vectors. The block position and the events-ahead flag are copied at the moment of the call.
 */
#include "tests/support/test_plugin.h"

#include <algorithm>

TestPlugin::TestPlugin() {
    stretches.reserve(4096);
    chosenCalls.reserve(4096);
    pinsChanged.reserve(4096);
    midiIn.reserve(4096);
    calls.reserve(16384);
    chosenHandler = static_cast<BlockHandler>(&TestPlugin::recordingChosen);
    registerPin(pinA);
    registerPin(pinB);
    registerPin(pinInt);
    registerPin(pinMidiIn);
    registerPin(pinMidiOut);
}

void TestPlugin::recordingGate(std::int32_t offset, std::int32_t count) noexcept {
    stretches.push_back({offset, count, noEventsAhead});
    calls.push_back(Call::Stretch);
    // Runs after the recording, so the stretch stands in the log before whatever the gate sets
    // off.
    sleepGate(offset, count);
}

void TestPlugin::recordingChosen(std::int32_t offset, std::int32_t count) noexcept {
    chosenCalls.push_back({offset, count, noEventsAhead});
    calls.push_back(Call::Chosen);
}

void TestPlugin::receiveMidi(std::int32_t pinId, const std::uint8_t* bytes, std::int32_t size) noexcept {
    MidiIn record{pinId, size, {}, blockPosition};
    // The record keeps size as given, but the copy is held to 0 to 64 bytes: 100 copies 64, -1
    // copies none.
    std::copy_n(bytes, std::min(std::max(size, 0), 64), record.bytes.begin());
    midiIn.push_back(record);
    calls.push_back(Call::Midi);
}

void TestPlugin::onPinsChanged() noexcept {
    pinsChanged.push_back(
        {pinA.hasChanged, pinB.hasChanged, pinInt.hasChanged, pinA.value, pinB.value, pinInt.value, blockPosition});
    calls.push_back(Call::PinsChanged);
    if (echoOnPinsChanged) {
        const std::uint8_t message[8] = {0x40, 0x90, 0x3C, 0x00, 0xFF, 0xFF, 0x00, 0x00};
        pinMidiOut.sendMidi(message, 8, -1);
    }
}

void TestPlugin::refreshOutputs() noexcept {
    calls.push_back(Call::Refresh);
    MpBase::refreshOutputs();
}
