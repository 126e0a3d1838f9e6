#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/qvhost/arpeggio_settings.h"
#include "tools/qvhost/play/steering.h"

// What qvhost play is asked to do.
struct PlaySettings : ArpeggioSettings {
    std::string clock = "internal"; // or "transport", "midi"
    std::string name = "qvhost";
    bool clockThrough = false; // with clock "midi": the clock messages passed on to MIDI Out
    bool latch = false;
    Steering steering;                   // --cc mode=20 ...
    std::vector<std::string> connectIn;  // ports connected to the client's input
    std::vector<std::string> connectOut; // ports its output is connected to
    // The input channels (1 to 16) that feed the plugin; none named: all
    // but 10, the drums. The others pass through.
    std::vector<int> channels;
    std::optional<int> outChannel;   // the plugin's output moved to it; else as it comes
    std::string start = "next-step"; // a chord's first key: on the next step, or "at-once"
    std::string grid = "bar";        // steps counted from each bar line (4/4, or a master's), or the "song"'s start
    bool operator==(const PlaySettings&) const = default;
};
