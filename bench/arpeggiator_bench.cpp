// The arpeggiator's processing path: blocks, single steps and a long render.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "arpeggiator/arpeggiator.h"
#include "bench/null_host.h"
#include "host/event_list.h"

namespace {

using Message = std::array<std::uint8_t, 3>;

Message message(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) { return {status, data1, data2}; }

// An arpeggiator with a host, set up by one block of events.
struct Rig {
    Rig(int mode, int octave, std::initializer_list<std::uint8_t> keys) {
        plugin->attachHost(host.unknown());
        EventList setup;
        setup.value(0, ArpeggiatorPin::Mode, mode);
        setup.value(0, ArpeggiatorPin::Octave, octave);
        for (std::uint8_t key : keys) {
            setup.midi(0, ArpeggiatorPin::MidiIn, message(0x90, key, 100));
        }
        plugin->processBlock(64, setup.first());
    }
    ~Rig() { plugin->release(); }

    NullHost host;
    Arpeggiator* plugin = new Arpeggiator();
};

// Blocks of 64 frames, down and up in turn.
void alternateBlocks(benchmark::State& state, Rig& rig, const EventList& down, const EventList& up) {
    bool pressed = false;
    for (auto _ : state) {
        rig.plugin->processBlock(64, pressed ? up.first() : down.first());
        pressed = !pressed;
    }
    benchmark::DoNotOptimize(rig.host.checksum);
}

void BM_ProcessBlockNoEvents(benchmark::State& state) {
    Rig rig(Arpeggiator::Up, 0, {60, 64, 67, 71});
    for (auto _ : state) {
        rig.plugin->processBlock(64, nullptr);
    }
    benchmark::DoNotOptimize(rig.host.sleeps);
}

// One Clock edge per block, rise and fall in turn, four keys held.
void BM_ProcessBlockClockEdge(benchmark::State& state) {
    Rig rig(static_cast<int>(state.range(0)), 1, {60, 64, 67, 71});
    EventList rise;
    EventList fall;
    rise.value(17, ArpeggiatorPin::Clock, 1);
    fall.value(17, ArpeggiatorPin::Clock, 0);
    alternateBlocks(state, rig, rise, fall);
}

// 32 MIDI events in a block: sixteen keys down, then the same sixteen up.
void BM_ProcessBlock32MidiEvents(benchmark::State& state) {
    Rig rig(Arpeggiator::Up, 0, {});
    EventList down;
    EventList up;
    for (std::uint8_t i = 0; i < 32; ++i) {
        const auto note = static_cast<std::uint8_t>(48 + i % 16);
        // keys, then poly pressure passing through; releases, then pitch bend
        down.midi(i * 2, ArpeggiatorPin::MidiIn, message(i < 16 ? 0x90 : 0xA0, note, 90));
        up.midi(i * 2, ArpeggiatorPin::MidiIn, message(i < 16 ? 0x80 : 0xE0, note, 0x40));
    }
    alternateBlocks(state, rig, down, up);
}

// A block of 64 frames with n MIDI events, each at a timestamp of its own (a
// group each); per event. Notes: keys down in one block, up in the next.
// Controllers (volume, passed through): the same block every time.
void midiEventsPerBlock(benchmark::State& state, bool notes) {
    const auto n = static_cast<int>(state.range(0));
    Rig rig(Arpeggiator::Up, 0, {});
    EventList down;
    EventList up;
    for (int i = 0; i < n; ++i) {
        const auto note = static_cast<std::uint8_t>(32 + i);
        const std::int32_t timestamp = i * 64 / n;
        down.midi(timestamp, ArpeggiatorPin::MidiIn, notes ? message(0x90, note, 90) : message(0xB0, 7, note));
        up.midi(timestamp, ArpeggiatorPin::MidiIn, notes ? message(0x80, note, 0x40) : message(0xB0, 7, note));
    }
    alternateBlocks(state, rig, down, up);
    state.counters["per_event"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_NoteEvents(benchmark::State& state) { midiEventsPerBlock(state, true); }
void BM_PassThroughControllers(benchmark::State& state) { midiEventsPerBlock(state, false); }

// step alone with the Clock high: each one ends the last note and starts the next.
void stepWith(benchmark::State& state, std::initializer_list<std::uint8_t> keys) {
    Rig rig(static_cast<int>(state.range(0)), 4, keys);
    EventList rise;
    rise.value(0, ArpeggiatorPin::Clock, 1);
    rig.plugin->processBlock(64, rise.first());
    for (auto _ : state) {
        rig.plugin->step();
    }
    benchmark::DoNotOptimize(rig.host.checksum);
}

// One held note, always a full circle away from the position.
void BM_StepOneFarNote(benchmark::State& state) { stepWith(state, {0}); }
// Twelve notes spread over the range.
void BM_StepTwelveSpreadNotes(benchmark::State& state) {
    stepWith(state, {0, 11, 22, 33, 44, 55, 66, 77, 88, 99, 110, 121});
}

// Ten minutes at 48 kHz in 64-sample blocks, Clock in sixteenths at 120 BPM
// (a rise every 6000 samples, the fall 3000 later), four keys, Up/Down.
void BM_RenderTenMinutes(benchmark::State& state) {
    constexpr std::int64_t samples = 10LL * 60 * 48000;
    constexpr std::int64_t blocks = samples / 64;
    for (auto _ : state) {
        state.PauseTiming();
        {
            Rig rig(Arpeggiator::UpDown, 0, {60, 64, 67, 71});
            state.ResumeTiming();
            EventList rise;
            EventList fall;
            HostEvent& riseEvent = rise.value(0, ArpeggiatorPin::Clock, 1);
            HostEvent& fallEvent = fall.value(0, ArpeggiatorPin::Clock, 0);
            std::int64_t nextEdge = 0;
            bool high = false;
            for (std::int64_t block = 0; block < blocks; ++block) {
                const std::int64_t start = block * 64;
                const HostEvent* events = nullptr;
                if (nextEdge < start + 64) {
                    HostEvent& edge = high ? fallEvent : riseEvent;
                    edge.timestamp = static_cast<std::int32_t>(nextEdge - start);
                    events = &edge;
                    high = !high;
                    nextEdge += 3000; // each edge computed afresh: 6000 k and 6000 k + 3000
                }
                rig.plugin->processBlock(64, events);
            }
            benchmark::DoNotOptimize(rig.host.checksum);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.counters["blocks"] = static_cast<double>(blocks);
    // Seconds per block (shown with its SI prefix, n for nanoseconds).
    state.counters["per_block"] = benchmark::Counter(
        static_cast<double>(blocks), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_ProcessBlockNoEvents);
BENCHMARK(BM_ProcessBlockClockEdge)->DenseRange(1, 4)->ArgName("mode");
BENCHMARK(BM_ProcessBlock32MidiEvents);
BENCHMARK(BM_NoteEvents)->Arg(1)->Arg(8)->Arg(64)->ArgName("events");
BENCHMARK(BM_PassThroughControllers)->Arg(64)->ArgName("events");
BENCHMARK(BM_StepOneFarNote)->DenseRange(1, 4)->ArgName("mode");
BENCHMARK(BM_StepTwelveSpreadNotes)->DenseRange(1, 4)->ArgName("mode");
BENCHMARK(BM_RenderTenMinutes)->Unit(benchmark::kMillisecond)->Iterations(5);
