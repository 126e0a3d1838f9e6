#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "host/description.h"

// What render and play share: the module and the arpeggio's options.
struct ArpeggioSettings {
    std::string module;
    std::optional<double> bpm; // render: replaces the file's tempo map
    std::string rate = "1/16";
    double stepBeats = 0.25; // the rate in quarter notes
    double gate = 0.5;
    double swing = 0;
    // With --start next-step, a chord begun within this share of a step after
    // its rise starts at once, late by at most the share; 0: none does.
    double catchShare = 0.25;
    std::string mode = "up";       // a label of the Mode pin, checked against the document
    std::string octaves = "1";     // likewise for Octave
    std::vector<std::string> sets; // --set PIN=VALUE[@BEAT], checked against the document
    bool operator==(const ArpeggioSettings&) const = default;
};

// A note value as a step in quarter notes: 1/1 to 1/64, with T for a
// triplet or a trailing dot for a dotted value; nothing for anything else.
std::optional<double> stepBeatsOf(const std::string& rate);

// The input channels (by index, 0 to 15) the plugin hears: those --channel
// names (1 to 16), or every one but 10, General MIDI's drums, when it names none.
std::array<bool, 16> heardChannels(const std::vector<int>& named);

// Every rate --rate takes, slowest first: what a rate controller spreads its
// range over.
std::vector<std::string> rateChoices();

// A choice of an enum pin by its label, in any case. Throws UsageError
// naming the option and the choices.
int choiceByLabel(const PinDescription& pin, const std::string& option, const std::string& label);
