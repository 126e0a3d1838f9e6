#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/description.h"
#include "tools/qvhost/arpeggio_settings.h"

// The pins qvhost drives, found in the document before anything is made: a
// MIDI input and a MIDI output (the first of each), which every plugin it
// drives must have, and the arpeggiator's Clock, Reset, Mode and Octave
// where the plugin has value inputs of those names.
struct PluginPins {
    std::int32_t midiIn = -1;
    std::int32_t midiOut = -1;
    const PinDescription* clock = nullptr;
    const PinDescription* reset = nullptr;
    const PinDescription* mode = nullptr;
    const PinDescription* octave = nullptr;
    const PinDescription* swing = nullptr; // a plugin's own swing, which qvhost's --swing would add to
    const PinDescription* seed = nullptr;  // the variation of a plugin's random choices
    const PinDescription* bar = nullptr;   // a bool whose rises mark the bar lines, which qvhost drives

    // Throws CommandError when the plugin has no MIDI input or no MIDI output.
    explicit PluginPins(const PluginDescription& plugin);
};

// What a host sends first: every value input its document default (0 or
// false where it has none), pin and value, but the Clock, Reset, Bar, Mode
// and Octave, which qvhost drives itself.
std::vector<std::pair<std::int32_t, std::int32_t>> documentDefaults(const PluginDescription& plugin,
                                                                    const PluginPins& pins);

// A value input set by --set PIN=VALUE[@BEAT]: the pin by its name in the
// document (any case), the value by a label of its enum (any case) or a
// number among its choices, a bool by true, false, on, off, 1 or 0; the
// beat, in quarter notes from the start, when given.
struct PinSetting {
    std::int32_t pinId;
    std::int32_t value;
    std::optional<double> beat;
};

// Throws UsageError naming what is wrong and what the plugin has.
PinSetting pinSetting(const PluginDescription& plugin, const std::string& text);

// What qvhost's own options steer, where the plugin has it: --mode and
// --octaves a Mode and an Octave pin, --swing the Clock of a plugin that
// has no Swing pin of its own. Throws UsageError, naming --set, for an
// option given that the plugin cannot take.
void checkOptionsFit(const ArpeggioSettings& s, const PluginDescription& plugin, const PluginPins& pins);

// For a summary line: "; --set Semitones, Bypass", the pins the settings
// change, each once, in their order; empty for none.
std::string setPinsNamed(const PluginDescription& plugin, const std::vector<PinSetting>& settings);
