/*
 * Plays a module's first plugin on JACK until a signal comes or the server goes. The settings are
 * turned into the player's, with labels looked up in the plugin's own pins. The signal handler
 * only sets a flag, which the main loop polls together with the player's liveness, so stopping the
 * player happens in ordinary code after the loop.
 */
#include "tools/play/play_command.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "host/host_error.h"
#include "host/module_file.h"
#include "host/plugin_instance.h"
#include "tools/play/jack_player.h"

namespace {

// A type the language lets a signal handler write while other code reads it.
volatile std::sig_atomic_t stopSignal = 0;

void onSignal(int) { stopSignal = 1; }

LiveClock::Source sourceOf(const std::string& clock) {
    if (clock == "transport") {
        return LiveClock::Source::Transport;
    }
    // Any other name means the internal clock; the argument parser admits only the three.
    return clock == "midi" ? LiveClock::Source::Midi : LiveClock::Source::Internal;
}

} // namespace

void playCommand(const PlaySettings& s) {
    // Everything checked and made before the client runs.
    const ModuleFile module(s.module);
    const PluginDescription& description = module.plugins().front();
    JackPlayer::Settings settings;
    settings.name = s.name;
    settings.clock.source = sourceOf(s.clock);
    settings.clock.bpm = s.bpm.value_or(120);
    settings.clock.stepBeats = s.stepBeats;
    settings.clock.gate = s.gate;
    settings.clock.swing = s.swing;
    settings.clockThrough = s.clockThrough;
    settings.latch = s.latch;
    settings.mode = choiceByLabel(description.pin("Mode"), "--mode", s.mode);
    settings.octaves = choiceByLabel(description.pin("Octave"), "--octaves", s.octaves);
    PluginInstance plugin(module, description.id);
    JackPlayer player(plugin, settings);

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Installed before the start, so a signal during start or connection is kept in the flag and
    // ends the loop at its first test.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    player.start();
    for (const std::string& port : s.connectIn) {
        player.connectInput(port);
    }
    for (const std::string& port : s.connectOut) {
        player.connectOutput(port);
    }
    std::printf("playing: %s -> %s at %d Hz, clock %s, %s; Ctrl-C stops\n", player.inputPort().c_str(),
                player.outputPort().c_str(), player.sampleRate(), s.clock.c_str(), s.rate.c_str());
    std::fflush(stdout);
    bool toldOfStall = false;
    JackPlayer::Liveness liveness = JackPlayer::Liveness::Running;
    while (stopSignal == 0 && (liveness = player.liveness()) != JackPlayer::Liveness::Gone) {
        if (liveness == JackPlayer::Liveness::Stalled && !toldOfStall) {
            std::fprintf(stderr,
                         "qvhost: no period has run for %.0f s, though the JACK server is running: a client before "
                         "qvhost may be holding the graph up\n",
                         static_cast<double>(player.stalledFor()) / 1000);
            // One message a stall: the flag is cleared only once periods run again.
            toldOfStall = true;
        } else if (liveness == JackPlayer::Liveness::Running) {
            toldOfStall = false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    player.stop();
    // Asked again because a signal ends the loop without a fresh liveness test; a stop by signal
    // alone returns normally.
    if (player.liveness() == JackPlayer::Liveness::Gone) {
        throw HostError("the JACK server stopped");
    }
}
