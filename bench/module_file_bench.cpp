// A module file driven through its binary interface, as a host drives it:
// the same workload for the Linux file natively and the Windows file under
// wine, so that the two figures compare.
//
//   qv_module_bench MODULE_FILE [benchmark options]
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "bench/null_host.h"
#include "host/event_list.h"
#include "host/host_error.h"
#include "host/module_file.h"
#include "host/plugin_instance.h"
#include "host/render.h"
#include "module/identifier_values.h"
#include "module/plugin_interfaces.h"

namespace {

std::string modulePath;

// The order pin of either arpeggiator (Mode, or Order), whichever the plugin has, to Up.
std::optional<std::pair<std::int32_t, std::int32_t>> upOf(const PluginDescription& plugin) {
    for (const PinDescription& pin : plugin.pins) {
        if (pin.direction == PinDirection::In && (pin.name == "Mode" || pin.name == "Order")) {
            return std::pair{pin.id, pin.choiceValue("Up")};
        }
    }
    return std::nullopt;
}

// The module's first plugin, created through its factory with a host that
// only counts, and set to Up by one block.
struct Rig {
    Rig() : module(modulePath), description(module.plugins().front()) {
        const std::u16string id(description.id.begin(), description.id.end());
        void* object = nullptr;
        void* second = nullptr;
        if (module.factory().createInstance(id.c_str(), 0, host.unknown(), &object) != gmpi::MP_OK ||
            static_cast<gmpi::IMpUnknown*>(object)->queryInterface(&gmpi::MP_IID_PLUGIN2, &second) != gmpi::MP_OK) {
            throw HostError(modulePath + ": the plugin could not be created");
        }
        static_cast<gmpi::IMpUnknown*>(object)->release();
        plugin = static_cast<gmpi::IMpPlugin2*>(second);
        midiIn = description.pin("MIDI In").id;
        EventList setup;
        if (const auto up = upOf(description)) {
            setup.value(0, up->first, up->second);
        }
        plugin->processBlock(64, setup.first());
    }
    ~Rig() { plugin->release(); }

    ModuleFile module;
    const PluginDescription& description;
    NullHost host;
    gmpi::IMpPlugin2* plugin = nullptr;
    std::int32_t midiIn = 0;
};

using Message = std::array<std::uint8_t, 3>;

// 64-frame blocks of n MIDI events, each at a timestamp of its own; per
// event. Notes: keys down in one block, up in the next. Controllers (volume,
// passed through): the same block every time.
void midiEventsPerBlock(benchmark::State& state, bool notes) {
    const auto n = static_cast<int>(state.range(0));
    Rig rig;
    EventList down;
    EventList up;
    for (int i = 0; i < n; ++i) {
        const auto note = static_cast<std::uint8_t>(32 + i);
        const std::int32_t timestamp = i * 64 / n;
        down.midi(timestamp, rig.midiIn, notes ? Message{0x90, note, 90} : Message{0xB0, 7, note});
        up.midi(timestamp, rig.midiIn, notes ? Message{0x80, note, 0x40} : Message{0xB0, 7, note});
    }
    bool pressed = false;
    for (auto _ : state) {
        rig.plugin->processBlock(64, pressed ? up.first() : down.first());
        pressed = !pressed;
    }
    benchmark::DoNotOptimize(rig.host.checksum);
    state.counters["per_event"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ModuleFileNoteEvents(benchmark::State& state) { midiEventsPerBlock(state, true); }
void BM_ModuleFilePassThroughControllers(benchmark::State& state) { midiEventsPerBlock(state, false); }

void BM_ModuleFileNoEvents(benchmark::State& state) {
    Rig rig;
    for (auto _ : state) {
        rig.plugin->processBlock(64, nullptr);
    }
    benchmark::DoNotOptimize(rig.host.sleeps);
}

// A minute at 48 kHz in 64-frame blocks through the block engine, as
// qvhost render plays it: four keys, Mode Up, the Clock in sixteenths at
// 120 BPM (either arpeggiator at its Up). The engine's own cost (records built from the schedule, the
// outputs gathered) is in it, per block.
void BM_ModuleFileRenderOneMinute(benchmark::State& state) {
    constexpr std::int64_t samples = 60LL * 48000;
    const ModuleFile module(modulePath);
    const PluginDescription& plugin = module.plugins().front();
    std::vector<ScheduledEvent> schedule;
    if (const auto up = upOf(plugin)) {
        schedule.push_back(scheduledValue(0, up->first, up->second));
    }
    for (const std::uint8_t note : {60, 64, 67, 71}) {
        const Message on{0x90, note, 100};
        schedule.push_back(scheduledMidi(0, plugin.pin("MIDI In").id, on));
    }
    for (std::int64_t rise = 0; rise < samples; rise += 6000) {
        schedule.push_back(scheduledValue(rise, plugin.pin("Clock").id, 1));
        schedule.push_back(scheduledValue(rise + 3000, plugin.pin("Clock").id, 0));
    }
    std::size_t outputs = 0;
    for (auto _ : state) {
        PluginInstance instance(module, plugin);
        outputs = render(instance, schedule, samples, {64, true}).size();
    }
    benchmark::DoNotOptimize(outputs);
    state.counters["per_block"] = benchmark::Counter(
        static_cast<double>(samples / 64), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_ModuleFileRenderOneMinute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModuleFileNoEvents);
BENCHMARK(BM_ModuleFileNoteEvents)->Arg(64)->ArgName("events");
BENCHMARK(BM_ModuleFilePassThroughControllers)->Arg(64)->ArgName("events");

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: qv_module_bench MODULE_FILE [benchmark options]\n");
        return 2;
    }
    modulePath = argv[1];
    try {
        const ModuleFile probe(modulePath);
    } catch (const HostError& error) {
        std::fprintf(stderr, "qv_module_bench: %s\n", error.what());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
