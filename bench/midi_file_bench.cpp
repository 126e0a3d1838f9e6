// Reading and writing long MIDI files: time grows with the event count alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "song/midi_file_reader.h"
#include "song/midi_file_writer.h"

namespace {

// n sixteenth notes over a tempo map with a change every bar.
MidiSong longSong(std::int64_t n) {
    std::vector<TempoMap::Change> changes;
    // Rounds up to cover a partial last bar: 25000 notes give 1563 changes, at bars 0 to 1562.
    for (std::int64_t bar = 0; bar * 16 < n; ++bar) {
        // Four beats to a bar; the tempo climbs from 100 to 139, then starts over at bar 40.
        changes.push_back({4.0 * static_cast<double>(bar), 100.0 + static_cast<double>(bar % 40)});
    }
    MidiSong song;
    // Must be set before the note loop, which asks this map for every event's time.
    song.tempo = TempoMap(std::move(changes));
    song.timeSignatures = {{0, 4, 4}};
    MidiTrack& track = song.tracks.emplace_back();
    track.name = "notes";
    for (std::int64_t k = 0; k < n; ++k) {
        const auto note = static_cast<std::uint8_t>(36 + k % 48);
        // A sixteenth is a quarter of a beat, so k = 16 falls on beat 4, where the second tempo
        // change sits.
        track.events.push_back({song.tempo.secondsAt(0.25 * static_cast<double>(k)), {0x90, note, 90}});
        // Half a step later, before the next note-on, so events are appended in time order.
        track.events.push_back({song.tempo.secondsAt(0.25 * static_cast<double>(k) + 0.125), {0x80, note, 64}});
    }
    return song;
}

std::string benchFile(const char* name) { return (std::filesystem::temp_directory_path() / name).string(); }

void BM_WriteMidiFile(benchmark::State& state) {
    const MidiSong song = longSong(state.range(0));
    const std::string path = benchFile("qv-bench-write.mid");
    for (auto _ : state) {
        writeMidiFile(path, song);
    }
    std::filesystem::remove(path);
    state.counters["notes"] = static_cast<double>(state.range(0));
}

void BM_ReadMidiFile(benchmark::State& state) {
    const std::string path = benchFile("qv-bench-read.mid");
    // Written once ahead of the loop, so only reading is timed.
    writeMidiFile(path, longSong(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(readMidiFile(path));
    }
    std::filesystem::remove(path);
    state.counters["notes"] = static_cast<double>(state.range(0));
}

} // namespace

// Four times the notes: linear growth shows as roughly four times the milliseconds.
BENCHMARK(BM_WriteMidiFile)->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMidiFile)->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond);
