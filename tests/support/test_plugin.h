#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <ostream>
#include <vector>

#include "framework/midi_pins.h"
#include "framework/mp_base.h"
#include "framework/mp_control_pin.h"

// A plugin with a few pins that records what the framework does to it.
// Pins: 0 bool A, 1 bool B, 2 int, 3 MIDI in, 4 MIDI out.
class TestPlugin : public MpBase {
public:
    struct Stretch {
        std::int32_t offset;
        std::int32_t count;
        bool noEventsAhead;

        bool operator==(const Stretch&) const = default;
        friend void PrintTo(const Stretch& s, std::ostream* os) {
            *os << "(" << s.offset << ", " << s.count << (s.noEventsAhead ? ", none ahead)" : ", events ahead)");
        }
    };
    struct PinsChanged {
        bool aChanged;
        bool bChanged;
        bool intChanged;
        bool a;
        bool b;
        int intValue;
        std::int32_t blockPosition;
    };
    struct MidiIn {
        std::int32_t pinId;
        std::int32_t size;
        std::array<std::uint8_t, 64> bytes; // the first 64
        std::int32_t blockPosition;

        std::vector<std::uint8_t> data() const {
            return {bytes.begin(), bytes.begin() + std::min(std::max(size, 0), 64)};
        }
    };

    // Every call order that a test checks lands in one log, in call order.
    enum class Call { Stretch, Chosen, PinsChanged, Midi, Refresh };

    static inline int destroyed = 0;

    TestPlugin();
    ~TestPlugin() override { ++destroyed; }

    // Replaces currentHandler by one that records each stretch, then runs sleepGate.
    void recordStretches() { currentHandler = static_cast<BlockHandler>(&TestPlugin::recordingGate); }

    void receiveMidi(std::int32_t pinId, const std::uint8_t* bytes, std::int32_t size) noexcept override;
    void onPinsChanged() noexcept override;
    void refreshOutputs() noexcept override;

    // What a test may inspect of the bases.
    using MpBase::blockPosition;
    using MpBase::chosenHandler;
    using MpBase::currentHandler;
    using MpBase::hostAux;
    using MpBase::hostServices;
    using MpBase::inMessageCall;
    using MpBase::noEventsAhead;
    using MpBase::refCount;
    using MpBase::registerPin;
    using MpBase::sleepCountdown;
    using MpBase::SleepMode;
    using MpBase::sleepMode;
    using MpBase::streamingInputs;

    BoolInPin pinA;
    BoolInPin pinB;
    IntInPin pinInt;
    MidiInPin pinMidiIn;
    MidiOutPin pinMidiOut;

    std::vector<Stretch> stretches;
    std::vector<Stretch> chosenCalls;
    std::vector<PinsChanged> pinsChanged;
    std::vector<MidiIn> midiIn;
    std::vector<Call> calls;

    // A bound event handler of the plugin's own.
    void countEvent(const HostEvent&) noexcept { ++eventsCounted; }
    int eventsCounted = 0;

    // Sent from onPinsChanged when set: exercises the -1 timestamp rule.
    bool echoOnPinsChanged = false;

private:
    void recordingGate(std::int32_t offset, std::int32_t count) noexcept;
    void recordingChosen(std::int32_t offset, std::int32_t count) noexcept;
};
