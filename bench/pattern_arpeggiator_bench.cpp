// The Pattern Arpeggiator beside the first module, on one workload: four
// keys, a Clock in sixteenths at 120 BPM (a rise every 6000 samples, the
// fall 3000 later), blocks of 64 samples; the Pattern Arpeggiator with a
// 16-step lane of ratchets and accents at a gate of 50%.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "arpeggiator/arpeggiator.h"
#include "bench/null_host.h"
#include "host/event_list.h"
#include "pattern_arpeggiator/pattern_arpeggiator.h"

namespace {

constexpr std::int64_t edgeEvery = 3000;
constexpr std::int64_t period = 2 * edgeEvery; // blocks of a whole period, so every run ends as it began
constexpr std::int64_t blocksPerRun = 375 * period / 64;

template <typename Plugin>
struct Rig {
    Rig() { plugin->attachHost(host.unknown()); }
    ~Rig() { plugin->release(); }

    NullHost host;
    Plugin* plugin = new Plugin();
};

// A period at a time, Clock edges where they fall; per block.
template <typename Plugin>
void playSixteenths(benchmark::State& state, Rig<Plugin>& rig, std::int32_t clockPin) {
    EventList rise;
    EventList fall;
    HostEvent& riseEvent = rise.value(0, clockPin, 1);
    HostEvent& fallEvent = fall.value(0, clockPin, 0);
    std::int64_t position = 0;
    std::int64_t nextEdge = 0;
    bool high = false;
    for (auto _ : state) {
        for (std::int64_t block = 0; block < blocksPerRun; ++block, position += 64) {
            const HostEvent* events = nullptr;
            if (nextEdge < position + 64) {
                HostEvent& edge = high ? fallEvent : riseEvent;
                edge.timestamp = static_cast<std::int32_t>(nextEdge - position);
                events = &edge;
                high = !high;
                nextEdge += edgeEvery;
            }
            rig.plugin->processBlock(64, events);
        }
    }
    benchmark::DoNotOptimize(rig.host.checksum);
    // Seconds per block (shown with its SI prefix, n for nanoseconds).
    state.counters["per_block"] = benchmark::Counter(
        static_cast<double>(blocksPerRun), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

std::array<std::uint8_t, 3> key(std::uint8_t note) { return {0x90, note, 100}; }

void BM_FirstModuleSixteenths(benchmark::State& state) {
    Rig<Arpeggiator> rig;
    EventList setup;
    setup.value(0, ArpeggiatorPin::Mode, Arpeggiator::UpDown);
    for (const std::uint8_t note : {60, 64, 67, 71}) {
        setup.midi(0, ArpeggiatorPin::MidiIn, key(note));
    }
    rig.plugin->processBlock(64, setup.first());
    playSixteenths(state, rig, ArpeggiatorPin::Clock);
}

void BM_PatternArpeggiatorSixteenths(benchmark::State& state) {
    Rig<PatternArpeggiator> rig;
    EventList setup;
    setup.value(0, PatternPin::Order, static_cast<int>(NoteOrder::UpDown));
    setup.value(0, PatternPin::Octaves, 1);
    setup.value(0, PatternPin::Gate, 3);    // 50%
    setup.value(0, PatternPin::Ratchet, 1); // through the chord
    constexpr std::array<StepKind, 4> bar = {StepKind::Ratchet4, StepKind::Accent, StepKind::Ratchet3, StepKind::On};
    for (int step = 0; step < laneLength; ++step) {
        setup.value(0, PatternPin::Step1 + step, static_cast<int>(bar[static_cast<std::size_t>(step % 4)]));
    }
    for (const std::uint8_t note : {60, 64, 67, 71}) {
        setup.midi(0, PatternPin::MidiIn, key(note));
    }
    rig.plugin->processBlock(64, setup.first());
    playSixteenths(state, rig, PatternPin::Clock);
}

// A key event with `held` other keys down: one key struck in a block and let
// go in the next, each block one event; per event. The arpeggiators keep
// their order up to date as keys come and go.
template <typename Plugin>
void keyEvents(benchmark::State& state, std::int32_t midiIn) {
    const auto held = static_cast<int>(state.range(0));
    Rig<Plugin> rig;
    EventList setup;
    for (int i = 0; i < held; ++i) {
        setup.midi(0, midiIn, key(static_cast<std::uint8_t>(i == 60 ? 127 : i))); // 60 is the key that moves
    }
    rig.plugin->processBlock(64, setup.first());
    EventList down;
    EventList up;
    down.midi(0, midiIn, key(60));
    const std::array<std::uint8_t, 3> release = {0x80, 60, 64};
    up.midi(0, midiIn, release);
    for (auto _ : state) {
        rig.plugin->processBlock(64, down.first());
        rig.plugin->processBlock(64, up.first());
    }
    benchmark::DoNotOptimize(rig.host.checksum);
    state.counters["per_event"] =
        benchmark::Counter(2, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_FirstModuleKeyEvent(benchmark::State& state) { keyEvents<Arpeggiator>(state, ArpeggiatorPin::MidiIn); }
void BM_PatternArpeggiatorKeyEvent(benchmark::State& state) {
    keyEvents<PatternArpeggiator>(state, PatternPin::MidiIn);
}

} // namespace

BENCHMARK(BM_FirstModuleSixteenths);
BENCHMARK(BM_PatternArpeggiatorSixteenths);
BENCHMARK(BM_FirstModuleKeyEvent)->Arg(4)->Arg(16)->Arg(127)->ArgName("held");
BENCHMARK(BM_PatternArpeggiatorKeyEvent)->Arg(4)->Arg(16)->Arg(127)->ArgName("held");
