/*
 * Runs the live player from parsed options until a signal or the end of the JACK server.
 * playCommand loads the module, turns the options into the player's settings, and only then starts
 * the client and connects its ports, so a bad option ends the command before any client runs.
 * While the player works in its own callback, runUntilStopped polls its liveness and status from
 * the main thread. The signal handler shares just one flag with that loop, and the player is
 * stopped after the loop has ended.
 */
#include "tools/qvhost/play/play_command.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include <unistd.h>

#include "tools/common/command_error.h"
#include "host/module_file.h"
#include "host/plugin_instance.h"
#include "tools/common/usage_error.h"
#include "tools/qvhost/play/jack_player.h"
#include "tools/qvhost/lane_string.h"
#include "tools/qvhost/plugin_pins.h"

namespace {

// The one object the handler writes: a volatile sig_atomic_t may be set from a signal handler,
// where printing or stopping the player would not be allowed.
volatile std::sig_atomic_t stopSignal = 0;

void onSignal(int) { stopSignal = 1; }

// A choice's label by its value, for the status line.
std::string labelOf(const PinDescription& pin, int value) {
    if (pin.datatype == PinDatatype::Bool) {
        return value != 0 ? "on" : "off";
    }
    for (const PinChoice& choice : pin.choices) {
        if (choice.value == value) {
            return choice.label;
        }
    }
    // A value that no choice carries is shown as its number.
    return std::to_string(value);
}

LiveClock::Source sourceOf(const std::string& clock) {
    if (clock == "transport") {
        return LiveClock::Source::Transport;
    }
    // Whatever is neither "transport" nor "midi" counts as internal.
    return clock == "midi" ? LiveClock::Source::Midi : LiveClock::Source::Internal;
}

// What the player is to do, from the options and the module's document.
JackPlayer::Settings playerSettings(const PlaySettings& s, const PluginDescription& description,
                                    const std::vector<std::string>& rates) {
    JackPlayer::Settings settings;
    settings.name = s.name;
    settings.clock.source = sourceOf(s.clock);
    settings.clock.bpm = s.bpm.value_or(120);
    settings.clock.stepBeats = s.stepBeats;
    settings.clock.gate = s.gate;
    settings.clock.swing = s.swingShare();
    settings.clock.barBeats = s.grid == "bar" ? 4.0 : 0.0; // 4/4 unless a timebase master says otherwise
    settings.clock.barEdges = PluginPins(description).bar != nullptr;
    settings.clockThrough = s.clockThrough;
    settings.latch = s.latch;
    settings.steering = s.steering;
    const PluginPins pins(description);
    checkOptionsFit(s, description, pins);
    // Works on the copy in settings, not on s: the controllers for mode, octaves and latch are
    // written into settings.steering, and the remaining pins come back as the list. It therefore
    // has to follow the copy of s.steering above.
    settings.steeredPins = resolveSteering(settings.steering, description, pins.mode, pins.octave);
    if (pins.mode != nullptr) {
        for (const PinChoice& choice : pins.mode->choices) {
            settings.modeValues.push_back(choice.value);
        }
        settings.mode = choiceByLabel(*pins.mode, "--mode", s.modeLabel());
    }
    if (pins.octave != nullptr) {
        for (const PinChoice& choice : pins.octave->choices) {
            settings.octaveValues.push_back(choice.value);
        }
        settings.octaves = choiceByLabel(*pins.octave, "--octaves", s.octavesLabel());
    }
    for (const std::string& rate : rates) {
        // Kept in the order of rates, because the status reports the rate as an index and
        // drawStatus looks its name up in rates.
        settings.steps.push_back(*stepBeatsOf(rate));
    }
    settings.feeds = heardChannels(s.channels); // the others pass through
    // Channels are 1 to 16 for the user and 0 to 15 in MIDI's status byte: 10 becomes 9, and -1
    // means that the channel is left as it comes.
    settings.outChannel = s.outChannel ? *s.outChannel - 1 : -1;
    settings.startOnSteps = s.start == "next-step";
    settings.catchShare = s.catchShare;
    // Every other input at its document default first; --set after it wins.
    settings.values = documentDefaults(description, pins);
    std::vector<std::string> sets = s.lane ? laneSets(*s.lane, description) : std::vector<std::string>{};
    // The lane's settings go before the user's own, so that for the same pin an explicit --set
    // comes last.
    sets.insert(sets.end(), s.sets.begin(), s.sets.end());
    for (const std::string& set : sets) {
        const PinSetting setting = pinSetting(description, set);
        // Under transport or MIDI clock a beat after @ has no count to refer to, so it is refused
        // here, before the player is made.
        if (setting.beat && settings.clock.source != LiveClock::Source::Internal) {
            throw UsageError("--set " + set + ": a beat after @ counts on play's own clock, --clock internal");
        }
        // Values with a beat are kept apart to be set later in the run; the others join the
        // defaults as starting values.
        if (setting.beat) {
            settings.valuesAtBeats.emplace_back(*setting.beat, setting.pinId, setting.value);
        } else {
            settings.values.emplace_back(setting.pinId, setting.value);
        }
    }
    return settings;
}

void catchStopSignals() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Waits for a stop signal or the server's end, saying when the graph stalls
// and, on a terminal, redrawing the status line ten times a second.
JackPlayer::Liveness runUntilStopped(JackPlayer& player, const PlaySettings& s, const PluginDescription& description,
                                     const std::vector<std::string>& rates, const std::vector<SteeredPin>& steering) {
    // The status line goes to stderr, so that is the stream tested; redirected to a file, it gets
    // only the stall messages and no redrawing.
    const bool terminal = isatty(fileno(stderr)) != 0;
    const PluginPins pins(description);
    std::vector<const PinDescription*> steered;
    for (const SteeredPin& pin : steering) {
        // The ids were taken from this same description, so each is found and steered[i] stays in
        // step with pins[i] of the snapshot.
        const auto described = std::find_if(description.pins.begin(), description.pins.end(),
                                            [&](const PinDescription& d) { return d.id == pin.pinId; });
        if (described != description.pins.end()) {
            steered.push_back(&*described);
        }
    }
    const auto drawStatus = [&] {
        const LiveStatus::Snapshot now = player.status().snapshot();
        // A negative index means that no rate has been chosen during the run, so the name given at
        // the start still holds.
        const std::string& rate = now.rate >= 0 ? rates[static_cast<std::size_t>(now.rate)] : s.rate;
        std::vector<std::string> shown;
        if (pins.mode != nullptr) {
            shown.push_back(pins.mode->name + " " + labelOf(*pins.mode, now.mode));
        }
        if (pins.octave != nullptr) {
            shown.push_back(pins.octave->name + " " + labelOf(*pins.octave, now.octave));
        }
        // The status carries only the first maxPins values; steered pins beyond them work but are
        // not shown.
        for (std::size_t i = 0; i < steered.size() && i < LiveStatus::maxPins; ++i) {
            shown.push_back(steered[i]->name + " " + labelOf(*steered[i], now.pins[i]));
        }
        const std::string line = statusLine(s.clock, rate, shown, now);
        // Back to the line's start, then the rest is erased, so a shorter line leaves no tail of a
        // longer one.
        std::fprintf(stderr, "\r%s\033[K", line.c_str());
        std::fflush(stderr);
    };
    bool toldOfStall = false;
    int ticks = 0;
    JackPlayer::Liveness liveness = JackPlayer::Liveness::Running;
    // The signal is tested first, and liveness keeps the last answer for the caller. With the
    // sleep below, either end is noticed after about 10 ms.
    while (stopSignal == 0 && (liveness = player.liveness()) != JackPlayer::Liveness::Gone) {
        if (liveness == JackPlayer::Liveness::Stalled && !toldOfStall) {
            std::fprintf(stderr,
                         "%sqvhost: no period has run for %.0f s, though the JACK server is running: a client before "
                         "qvhost may be holding the graph up\n",
                         terminal ? "\r\033[K" : "", static_cast<double>(player.stalledFor()) / 1000);
            toldOfStall = true;
        } else if (liveness == JackPlayer::Liveness::Running) {
            // Running again arms the message, so each stall is reported once, however many turns
            // of the loop it lasts.
            toldOfStall = false;
        }
        // Every tenth turn of 10 ms gives a redraw about every 100 ms.
        if (terminal && ++ticks % 10 == 0) {
            drawStatus();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (terminal) {
        // Clears the status line so that the shell's prompt or an error message starts on an empty
        // one.
        std::fputs("\r\033[K", stderr);
    }
    return liveness;
}

} // namespace

void playCommand(const PlaySettings& s) {
    // Everything checked and made before the client runs.
    const ModuleFile module(s.module);
    const PluginDescription& description = module.plugins().front();
    const std::vector<std::string> rates = rateChoices();
    const JackPlayer::Settings settings = playerSettings(s, description, rates);
    PluginInstance plugin(module, description.id);
    // Declared after module and plugin, and so destroyed before them: the player must not outlive
    // the plugin it plays.
    JackPlayer player(plugin, settings);
    // Installed before the client starts, so that a Ctrl-C during start or connecting still leads
    // through the loop to stop() instead of killing the process with notes sounding.
    catchStopSignals();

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
    runUntilStopped(player, s, description, rates, settings.steeredPins);
    player.stop();
    // A signal is a normal end and returns; a server that went away ends the same loop but is
    // reported as an error, after the player has been stopped.
    if (player.liveness() == JackPlayer::Liveness::Gone) {
        throw CommandError("the JACK server stopped");
    }
}
