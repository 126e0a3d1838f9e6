// qvhost render on long pieces, from the MIDI file to the arpeggio's file,
// each run the program itself in a process of its own, as a user runs it
// (so that no run finds memory that an earlier one left warm): its time and
// peak resident memory, at sizes up to a million notes. The time per note
// should not grow with the piece.
//
//   qv_render_bench [benchmark options]
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "song/midi_file_writer.h"

namespace {

// Four-note chords on every eighth at 240 BPM, each held for most of it.
MidiSong chords(std::int64_t notes) {
    MidiSong song;
    song.tempo = TempoMap(240);
    song.timeSignatures = {{0, 4, 4}};
    song.ticksPerQuarter = 480;
    MidiTrack& track = song.tracks.emplace_back();
    track.name = "chords";
    static constexpr std::uint8_t shapes[4][4] = {
        {48, 52, 55, 60}, {50, 53, 57, 62}, {47, 50, 55, 59}, {45, 48, 52, 57}};
    for (std::int64_t k = 0; k * 4 < notes; ++k) {
        const double beat = 0.5 * static_cast<double>(k);
        for (std::uint8_t note : shapes[k % 4]) {
            track.events.push_back({song.tempo.secondsAt(beat), {0x90, note, 90}, std::llround(beat * 480)});
        }
        for (std::uint8_t note : shapes[k % 4]) {
            track.events.push_back(
                {song.tempo.secondsAt(beat + 0.4), {0x80, note, 64}, std::llround((beat + 0.4) * 480)});
        }
    }
    return song;
}

struct Run {
    double seconds;
    double peakMegabytes;
};

// qvhost with these arguments, to its end; its output goes nowhere.
Run runQvhost(const std::vector<std::string>& arguments) {
    std::vector<char*> argv{const_cast<char*>(QV_QVHOST)};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, QV_QVHOST, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (spawned != 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("qvhost render failed");
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return {took.count(), static_cast<double>(usage.ru_maxrss) / 1024.0};
}

void BM_RenderPiece(benchmark::State& state) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "qv-render-bench";
    std::filesystem::create_directories(dir);
    const std::string in = (dir / "in.mid").string();
    writeMidiFile(in, chords(state.range(0)));
    double peak = 0;
    for (auto _ : state) {
        const Run run = runQvhost(
            {"render", QV_ARPEGGIATOR_MODULE, "--in", in, "--out", (dir / "out.mid").string(), "--mode", "up"});
        state.SetIterationTime(run.seconds);
        peak = std::max(peak, run.peakMegabytes);
    }
    std::filesystem::remove_all(dir);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["peak_MB"] = peak;
    state.counters["ns_per_note"] =
        benchmark::Counter(static_cast<double>(state.range(0)) * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_RenderPiece)->Arg(100000)->Arg(1000000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
