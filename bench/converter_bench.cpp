// The converter over a stream shaped like a keyboard performance.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "midi/midi1.h"
#include "midi/midi1_to_midi2_converter.h"

using gmpi::midi::message_view;
using gmpi::midi::Midi1ToMidi2Converter;
namespace midi1 = gmpi::midi1;

namespace {

constexpr std::size_t streamLength = 1'000'000;

// Messages packed end to end; each is (offset, length) into the bytes.
struct Stream {
    std::vector<std::uint8_t> bytes;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> messages;

    void add(std::initializer_list<std::uint8_t> message) {
        messages.emplace_back(static_cast<std::uint32_t>(bytes.size()), static_cast<std::uint32_t>(message.size()));
        bytes.insert(bytes.end(), message);
    }
    void add(const midi1::Message& message) {
        messages.emplace_back(static_cast<std::uint32_t>(bytes.size()), static_cast<std::uint32_t>(message.size));
        bytes.insert(bytes.end(), message.bytes.begin(), message.bytes.begin() + message.size);
    }
};

// About 40% note-on, 40% note-off, 10% control change (a few parameter-number
// and data-entry runs among them), 5% pitch bend, 5% channel pressure, and now
// and then a short system exclusive message.
Stream midi1Stream() {
    Stream stream;
    std::mt19937 random(2026);
    std::vector<std::uint8_t> down;
    while (stream.messages.size() < streamLength) {
        const unsigned roll = random() % 1000;
        const auto channel = static_cast<std::uint8_t>(random() % 4);
        if (roll < 400 || (roll < 800 && down.empty())) {
            const auto note = static_cast<std::uint8_t>(36 + random() % 48);
            stream.add(midi1::makeNoteOn(note, static_cast<std::uint8_t>(1 + random() % 127), midi1::Channel(channel)));
            down.push_back(note);
        } else if (roll < 800) {
            const std::size_t which = random() % down.size();
            stream.add(midi1::makeNoteOff(down[which], 0x40, midi1::Channel(channel)));
            down.erase(down.begin() + static_cast<std::ptrdiff_t>(which));
        } else if (roll < 880) {
            // Drawn in this order: the stream is the same on every compiler.
            const auto controller = static_cast<std::uint8_t>(random() % 2 ? 1 : 64);
            const auto value = static_cast<std::uint8_t>(random() % 128);
            stream.add(midi1::makeControlChange(controller, value, midi1::Channel(channel)));
        } else if (roll < 896) {
            // A parameter-number and data-entry run: four messages.
            stream.add(midi1::makeControlChange(101, 0, midi1::Channel(channel)));
            stream.add(midi1::makeControlChange(100, static_cast<std::uint8_t>(random() % 6), midi1::Channel(channel)));
            stream.add(midi1::makeControlChange(6, static_cast<std::uint8_t>(random() % 128), midi1::Channel(channel)));
            stream.add(
                midi1::makeControlChange(38, static_cast<std::uint8_t>(random() % 128), midi1::Channel(channel)));
        } else if (roll < 948) {
            const unsigned bend = random() % 16384;
            stream.add(midi1::makePitchBend(static_cast<std::uint16_t>(bend), midi1::Channel(channel)));
        } else if (roll < 998) {
            stream.add(midi1::makeChannelPressure(static_cast<std::uint8_t>(random() % 128), midi1::Channel(channel)));
        } else {
            stream.add({0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7});
        }
    }
    stream.messages.resize(streamLength);
    return stream;
}

// The same stream as the converter's own output: already UMP, so it passes through.
Stream umpStream(const Stream& midi1) {
    Stream stream;
    Stream* out = &stream;
    Midi1ToMidi2Converter converter([out](message_view m, int) {
        out->messages.emplace_back(static_cast<std::uint32_t>(out->bytes.size()), static_cast<std::uint32_t>(m.size()));
        out->bytes.insert(out->bytes.end(), m.data(), m.data() + m.size());
    });
    for (const auto& [offset, length] : midi1.messages) {
        converter.processMidi(message_view(midi1.bytes.data() + offset, static_cast<std::int32_t>(length)), 0);
    }
    return stream;
}

const Stream& midi1() {
    static const Stream stream = midi1Stream();
    return stream;
}

const Stream& ump() {
    static const Stream stream = umpStream(midi1());
    return stream;
}

// One iteration converts one message of the stream, round and round.
void convert(benchmark::State& state, const Stream& stream) {
    std::uint64_t checksum = 0;
    std::uint64_t* sum = &checksum;
    // Folds every byte, a word at a time: outputs are whole 32-bit words.
    Midi1ToMidi2Converter converter([sum](message_view m, int timestamp) {
        std::uint64_t s = *sum + static_cast<std::uint64_t>(timestamp);
        for (std::int64_t i = 0; i + 4 <= m.size(); i += 4) {
            std::uint32_t word;
            std::memcpy(&word, m.data() + i, 4);
            s += word;
        }
        *sum = s;
    });
    const std::uint8_t* bytes = stream.bytes.data();
    const auto* messages = stream.messages.data();
    const std::size_t count = stream.messages.size();
    std::size_t next = 0;
    for (auto _ : state) {
        const auto [offset, length] = messages[next];
        converter.processMidi(message_view(bytes + offset, static_cast<std::int32_t>(length)), 0);
        if (++next == count) {
            next = 0;
        }
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(state.iterations());
}

void BM_ConverterMixedMidi1(benchmark::State& state) { convert(state, midi1()); }
void BM_ConverterUmpPassThrough(benchmark::State& state) { convert(state, ump()); }

} // namespace

BENCHMARK(BM_ConverterMixedMidi1);
BENCHMARK(BM_ConverterUmpPassThrough);
