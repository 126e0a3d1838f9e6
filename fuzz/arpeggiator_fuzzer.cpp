// An arpeggiator created through the factory, driven with event lists decoded
// from the input. No block allocates. After every block: every output is on MIDI Out, is an
// 8-byte MIDI 2.0 channel voice message with a note number of at most 127,
// and while Mode is not Off at most one note sounds, the one a step started,
// and no hold pedal is down on any group or channel.
// At the end, Mode Off leaves sounding only the notes it let through and
// whose note-off has not come.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "arpeggiator/arpeggiator.h"
#include "midi/midi1.h"
#include "fuzz/allocation_guard.h"
#include "fuzz/checking_host.h"
#include "fuzz/fuzz_check.h"
#include "host/event_list.h"
#include "host/host_object.h"
#include "tests/support/arpeggiator_probe.h"
#include "module/identifier_values.h"
#include "module/mp_factory.h"

namespace {

void traceBytes(const char* what, std::int32_t timestamp, const std::uint8_t* bytes, std::int32_t size) {
    std::fprintf(stderr, "  %s @%d:", what, timestamp);
    for (std::int32_t i = 0; i < size && i < 8; ++i) {
        std::fprintf(stderr, " %02X", bytes[i]);
    }
    std::fprintf(stderr, "\n");
}

struct Block {
    EventList events;
    std::vector<std::unique_ptr<std::uint8_t[]>> buffers; // each exactly its event's size
};

std::uint8_t* exactBuffer(Block& block, std::int32_t size, FuzzedDataProvider& input) {
    const std::size_t length = size > 0 ? static_cast<std::size_t>(size) : 0;
    block.buffers.emplace_back(new std::uint8_t[length]);
    std::uint8_t* buffer = block.buffers.back().get();
    const std::vector<std::uint8_t> bytes = input.ConsumeBytes<std::uint8_t>(length);
    if (!bytes.empty()) {
        std::memcpy(buffer, bytes.data(), bytes.size());
    }
    if (length > bytes.size()) {
        std::memset(buffer + bytes.size(), 0, length - bytes.size());
    }
    return buffer;
}

void decodeEvent(Block& block, FuzzedDataProvider& input, std::int32_t& previous, std::int32_t count) {
    switch (input.ConsumeIntegralInRange(0, 4)) { // timestamps in order, repeated, out of order, beyond the block
    case 0: previous = std::min(count, previous + input.ConsumeIntegralInRange(0, 64)); break;
    case 1: break;
    case 2: previous = input.ConsumeIntegralInRange(-8, std::max(previous, 0)); break;
    case 3: previous = count + input.ConsumeIntegralInRange(0, 100); break;
    default: previous = input.ConsumeIntegralInRange(0, std::max(count - 1, 0)); break;
    }
    const std::int32_t timestamp = previous;

    const int kind = input.ConsumeIntegralInRange(0, 7);
    if (kind <= 4) {
        // Shaped events, so that the arpeggio actually plays.
        static constexpr std::int32_t pins[] = {ArpeggiatorPin::Clock, ArpeggiatorPin::Reset, ArpeggiatorPin::Mode,
                                                ArpeggiatorPin::Octave};
        if (kind == 0 || kind == 1) {
            std::uint8_t midi[3] = {static_cast<std::uint8_t>(kind == 0 ? 0x90 : 0x80),
                                    static_cast<std::uint8_t>(input.ConsumeIntegralInRange(48, 72)),
                                    input.ConsumeIntegral<std::uint8_t>()};
            if (input.ConsumeBool()) {
                // Pedal, all notes off or another controller, on one of four channels.
                midi[1] = input.PickValueInArray({64, 64, 123, 7});
                midi[0] = gmpi::midi1::withChannel(gmpi::midi1::status::controlChange,
                                                   static_cast<std::uint8_t>(input.ConsumeIntegralInRange(0, 3)));
            }
            block.events.midi(timestamp, ArpeggiatorPin::MidiIn, midi);
        } else {
            const std::int32_t pin = input.PickValueInArray(pins);
            const bool enumeration = pin == ArpeggiatorPin::Mode || pin == ArpeggiatorPin::Octave;
            block.events.value(timestamp, pin,
                               enumeration ? input.ConsumeIntegralInRange(-2, 7) : input.ConsumeIntegralInRange(0, 1));
        }
        return;
    }
    // Anything at all.
    const std::int32_t type = input.ConsumeIntegralInRange(95, 110);
    HostEvent& event = block.events.addRaw(timestamp, type, input.ConsumeIntegralInRange(-2, 8));
    event.size = input.ConsumeIntegralInRange(-4, 64);
    if (input.ConsumeBool()) {
        event.data = exactBuffer(block, event.size, input);
    } else {
        const std::vector<std::uint8_t> bytes = input.ConsumeBytes<std::uint8_t>(8);
        if (!bytes.empty()) {
            std::memcpy(event.inlineData, bytes.data(), bytes.size());
        }
    }
}

void runBlock(gmpi::IMpPlugin2* plugin, CheckingHost& host, std::int32_t count, Block& block) {
    host.beginBlock(count);
    if (fuzzTracing()) {
        std::fprintf(stderr, "block of %d\n", count);
        for (const HostEvent* e = block.events.first(); e != nullptr; e = e->next) {
            std::fprintf(stderr, "  event type %d pin %d size %d%s", e->type, e->pinId, e->size,
                         e->data ? " by pointer" : "");
            traceBytes("", e->timestamp, e->data ? static_cast<const std::uint8_t*>(e->data) : e->inlineData,
                       e->data ? e->size : std::min(e->size, 8));
        }
    }
    AllocationGuard guard;
    plugin->processBlock(count, block.events.first());
    check(guard.allocations() == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    CheckingHost host({.midiOut = ArpeggiatorPin::MidiOut});
    void* object = nullptr;
    check(factoryInstance().createInstance(arpeggiatorId, 0, host.unknown(), &object) == 0);
    auto* unknown = static_cast<gmpi::IMpUnknown*>(object);
    auto* arpeggiator = dynamic_cast<Arpeggiator*>(unknown);
    check(arpeggiator != nullptr);
    gmpi::IMpPlugin2* plugin = arpeggiator;

    for (int blocks = 0; blocks < 64 && input.remaining_bytes() > 0; ++blocks) {
        const std::int32_t count = input.ConsumeBool() ? 64 : input.ConsumeIntegralInRange(0, 4096);
        Block block;
        std::int32_t previous = 0;
        const int events = input.ConsumeIntegralInRange(0, 32);
        for (int i = 0; i < events; ++i) {
            decodeEvent(block, input, previous, count);
        }
        runBlock(plugin, host, count, block);
        if (ArpeggiatorProbe::mode(*arpeggiator) != 0) {
            // Leaving Off ended every forwarded note: only a step's note may sound.
            const std::int32_t sounding = ArpeggiatorProbe::state(*arpeggiator).soundingNote;
            check(host.notes().soundingCount() == (sounding >= 0 ? 1 : 0));
            check(sounding < 0 || host.notes().sounding(static_cast<std::uint8_t>(sounding), gmpi::midi::Channel(0),
                                                        gmpi::midi::Group(0)));
            // Leaving Off lifted every pedal it let through (down at any value but 0) and the arpeggiator's own.
            check(!host.anyPedalValue());
        }
    }

    Block off;
    off.events.value(0, ArpeggiatorPin::Mode, Arpeggiator::Off);
    runBlock(plugin, host, 64, off);
    for (int group = 0; group < 16; ++group) {
        for (int channel = 0; channel < 16; ++channel) {
            const gmpi::midi::NoteSet& forwarded = ArpeggiatorProbe::forwarded(*arpeggiator, group, channel);
            for (int note = 0; note < 128; ++note) {
                const bool sounds = host.notes().sounding(static_cast<std::uint8_t>(note),
                                                          gmpi::midi::Channel(static_cast<std::uint8_t>(channel)),
                                                          gmpi::midi::Group(static_cast<std::uint8_t>(group)));
                // Only what Mode Off let through and whose key's note-off has not come; an all
                // sound off it passed on ends notes downstream that it still counts as let through.
                check(host.allSoundOffs() > 0 ? !sounds || forwarded.test(note) : sounds == forwarded.test(note));
            }
        }
    }
    unknown->release();
    return 0;
}
