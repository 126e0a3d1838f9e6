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
    std::optional<double> swing; // qvhost's own swing of the Clock, where the plugin has none
    // With --start next-step, a chord begun within this share of a step after
    // its rise starts at once, late by at most the share; 0: none does.
    double catchShare = 0.25;
    // Labels of the Mode and Octave pins, checked against the document; for
    // a plugin that has them, "up" and "1" when not given.
    std::optional<std::string> mode;
    std::optional<std::string> octaves;
    std::vector<std::string> sets;   // --set PIN=VALUE[@BEAT], checked against the document
    std::optional<std::string> lane; // --lane: the rhythm lane as one string, before the --set
    bool operator==(const ArpeggioSettings&) const = default;

    std::string modeLabel() const { return mode.value_or("up"); }
    std::string octavesLabel() const { return octaves.value_or("1"); }
    double swingShare() const { return swing.value_or(0); }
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
