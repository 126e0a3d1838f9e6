#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/description.h"

// Controllers (0 to 119, on any channel; -1 for none) that steer a live
// run, as --cc gives them: the rate's range spread over the rates, a Reset
// on the next step when the value rises past the middle, and any other
// steering by a name, resolved against the plugin's document.
struct Steering {
    int mode = -1;
    int octaves = -1;
    int rate = -1;
    int reset = -1;
    int latch = -1;
    // --cc WHAT=N for every other WHAT: a pin's name, or mode, octaves or
    // latch, in the order given.
    std::vector<std::pair<std::string, int>> named;
    bool operator==(const Steering&) const = default;
};

// A value input steered by a controller: its range over the enum's choices
// (values, in order), or for a bool (no values) on above the middle.
struct SteeredPin {
    int controller;
    std::int32_t pinId;
    std::vector<int> values;
    bool operator==(const SteeredPin&) const = default;
};

// The named steering resolved: a name is the plugin's input pin of that name
// (any case); the arpeggiator's Mode and Octave go to mode and octaves (for
// the status line, and Mode Off's keys at once), as do the words mode and
// octaves where the plugin has no pin of that name; latch with no Latch pin
// is play's own latch. Throws UsageError for a name that is none of these,
// naming the pins the plugin has.
std::vector<SteeredPin> resolveSteering(Steering& steering, const PluginDescription& plugin,
                                        const PinDescription* modePin, const PinDescription* octavePin);
