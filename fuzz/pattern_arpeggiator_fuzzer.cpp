// The Pattern Arpeggiator created through the factory, driven with event
// lists decoded from the input: values of every pin in range and out of it,
// keys as MIDI 1.0 bytes, MIDI 1.0 packets and MIDI 2.0 packets, per-note
// data, the pedal, all notes off, and records of any shape. No block
// allocates. Every output is an 8-byte MIDI 2.0 channel voice message on
// MIDI Out, inside its block, in frame order, with a note number of at
// most 127; no note-on comes for a pitch that sounds on its channel, and no
// note-off for one that does not. At the end a Reset leaves nothing sounding.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/allocation_guard.h"
#include "fuzz/checking_host.h"
#include "fuzz/fuzz_check.h"
#include "host/event_list.h"
#include "host/host_object.h"
#include "module/mp_factory.h"
#include "pattern_arpeggiator/pattern_arpeggiator.h"

namespace {

struct Block {
    EventList events;
    std::vector<std::unique_ptr<std::uint8_t[]>> buffers; // each exactly its event's size
};

std::int32_t nextTimestamp(FuzzedDataProvider& input, std::int32_t& previous, std::int32_t count) {
    switch (input.ConsumeIntegralInRange(0, 4)) { // in order, repeated, out of order, beyond the block
    case 0: previous = std::min(count, previous + input.ConsumeIntegralInRange(0, 64)); break;
    case 1: break;
    case 2: previous = input.ConsumeIntegralInRange(-8, std::max(previous, 0)); break;
    case 3: previous = count + input.ConsumeIntegralInRange(0, 100); break;
    default: previous = input.ConsumeIntegralInRange(0, std::max(count - 1, 0)); break;
    }
    return previous;
}

std::uint8_t byteIn(FuzzedDataProvider& input, int low, int high) {
    return static_cast<std::uint8_t>(input.ConsumeIntegralInRange(low, high));
}

// A key, or what a key carries, in one of the forms a host sends.
void addMidi(Block& block, FuzzedDataProvider& input, std::int32_t timestamp) {
    const std::uint8_t note = byteIn(input, 40, 80);
    const std::uint8_t channel = byteIn(input, 0, 3);
    const std::uint8_t group = byteIn(input, 0, 2);
    switch (input.ConsumeIntegralInRange(0, 5)) {
    case 0: { // MIDI 1.0 bytes: a note, the pedal, all notes off or poly pressure
        const std::uint8_t kind = input.PickValueInArray({0x90, 0x80, 0xB0, 0xA0});
        std::uint8_t d1 = note;
        if (kind == 0xB0) {
            d1 = input.PickValueInArray({64, 64, 123, 120, 7});
        }
        const std::uint8_t m[3] = {static_cast<std::uint8_t>(kind | channel), d1, byteIn(input, 0, 127)};
        block.events.midi(timestamp, PatternPin::MidiIn, m);
        return;
    }
    case 1: { // MIDI 1.0 in a 32-bit packet
        const std::uint8_t m[4] = {static_cast<std::uint8_t>(0x20 | group),
                                   static_cast<std::uint8_t>(input.PickValueInArray({0x90, 0x80}) | channel), note,
                                   byteIn(input, 0, 127)};
        block.events.midi(timestamp, PatternPin::MidiIn, m);
        return;
    }
    default: { // MIDI 2.0: notes with attributes, per-note data, any status
        const std::uint8_t status = input.PickValueInArray({0x9, 0x9, 0x8, 0x6, 0xA, 0x0, 0x1, 0xF, 0xB, 0xE});
        std::uint8_t m[8] = {static_cast<std::uint8_t>(0x40 | group), static_cast<std::uint8_t>(status << 4 | channel),
                             input.ConsumeBool() ? note : input.ConsumeIntegral<std::uint8_t>(),
                             input.ConsumeIntegral<std::uint8_t>()};
        for (int i = 4; i < 8; ++i) {
            m[i] = input.ConsumeIntegral<std::uint8_t>();
        }
        block.events.midi(timestamp, PatternPin::MidiIn, m);
        return;
    }
    }
}

void addAnything(Block& block, FuzzedDataProvider& input, std::int32_t timestamp) {
    HostEvent& event = block.events.addRaw(timestamp, input.ConsumeIntegralInRange(95, 110),
                                           input.ConsumeIntegralInRange<std::int32_t>(-2, PatternPin::Last + 2));
    event.size = input.ConsumeIntegralInRange(-4, 64);
    if (input.ConsumeBool()) {
        const std::size_t length = event.size > 0 ? static_cast<std::size_t>(event.size) : 0;
        block.buffers.emplace_back(new std::uint8_t[length]());
        const std::vector<std::uint8_t> bytes = input.ConsumeBytes<std::uint8_t>(length);
        std::copy(bytes.begin(), bytes.end(), block.buffers.back().get());
        event.data = block.buffers.back().get();
    } else {
        const std::vector<std::uint8_t> bytes = input.ConsumeBytes<std::uint8_t>(8);
        std::copy(bytes.begin(), bytes.end(), event.inlineData);
    }
}

void decodeEvent(Block& block, FuzzedDataProvider& input, std::int32_t& previous, std::int32_t count) {
    const std::int32_t timestamp = nextTimestamp(input, previous, count);
    const int kind = input.ConsumeIntegralInRange(0, 9);
    if (kind <= 3) {
        addMidi(block, input, timestamp);
    } else if (kind <= 5) {
        block.events.value(timestamp, PatternPin::Clock, input.ConsumeIntegralInRange(0, 1));
    } else if (kind <= 8) {
        // Any value pin, the lanes and Seed after the MIDI pins too, at values past every list.
        std::int32_t pin = input.ConsumeIntegralInRange<std::int32_t>(PatternPin::Reset, PatternPin::Last - 2);
        if (pin >= PatternPin::MidiIn) {
            pin += 2;
        }
        block.events.value(timestamp, pin, input.ConsumeIntegralInRange(-2, 130));
    } else {
        addAnything(block, input, timestamp);
    }
}

void runBlock(gmpi::IMpPlugin2* plugin, CheckingHost& host, std::int32_t count, Block& block) {
    host.beginBlock(count);
    if (fuzzTracing()) {
        std::fprintf(stderr, "block of %d\n", count);
        for (const HostEvent* e = block.events.first(); e != nullptr; e = e->next) {
            const std::uint8_t* b = e->data ? static_cast<const std::uint8_t*>(e->data) : e->inlineData;
            std::fprintf(stderr, "  @%d type %d pin %d size %d: %02X %02X %02X %02X\n", e->timestamp, e->type, e->pinId,
                         e->size, b[0], e->size > 1 ? b[1] : 0, e->size > 2 ? b[2] : 0, e->size > 3 ? b[3] : 0);
        }
    }
    AllocationGuard guard;
    plugin->processBlock(count, block.events.first());
    check(guard.allocations() == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    CheckingHost host({.midiOut = PatternPin::MidiOut, .inFrameOrder = true, .notesPair = true, .wellFormed = true});
    void* object = nullptr;
    check(factoryInstance().createInstance(patternArpeggiatorId, 0, host.unknown(), &object) == 0);
    auto* unknown = static_cast<gmpi::IMpUnknown*>(object);
    gmpi::IMpPlugin2* plugin = nullptr;
    check(unknown->queryInterface(&gmpi::MP_IID_PLUGIN2, reinterpret_cast<void**>(&plugin)) == 0);

    for (int blocks = 0; blocks < 64 && input.remaining_bytes() > 0; ++blocks) {
        const std::int32_t count = input.ConsumeBool() ? 64 : input.ConsumeIntegralInRange(0, 4096);
        Block block;
        std::int32_t previous = 0;
        const int events = input.ConsumeIntegralInRange(0, 32);
        for (int i = 0; i < events; ++i) {
            decodeEvent(block, input, previous, count);
        }
        runBlock(plugin, host, count, block);
    }

    // The Clock low, then a Reset: every note ends, and nothing is left to strike.
    Block reset;
    reset.events.value(0, PatternPin::Clock, 0);
    reset.events.value(0, PatternPin::Reset, 0);
    reset.events.value(1, PatternPin::Reset, 1);
    runBlock(plugin, host, 64, reset);
    Block later;
    runBlock(plugin, host, 4096, later);
    check(host.notes().soundingCount() == 0);
    plugin->release();
    unknown->release();
    return 0;
}
