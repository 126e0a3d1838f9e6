#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/qvhost/arpeggio_settings.h"

// What qvhost render is asked to do.
struct RenderSettings : ArpeggioSettings {
    std::string in;
    std::string out = "arpeggio.mid";
    std::string svg;
    std::string wav;
    std::string soundfont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
    std::optional<double> gainDb; // the WAV's gain; else its peak goes to -1 dBFS
    // The input channels the plugin hears, 1 to 16; none named: all but 10, the drums.
    std::vector<int> channels;
    std::optional<int> outChannel; // else the first the input leaves free
    std::optional<int> program;    // the arpeggio's program, 1 to 128, at its start
    bool withInput = false;
    bool latch = false;              // the keys held until the next chord
    std::string start = "next-step"; // a chord's first key: on the next step, or "at-once"
    std::string grid = "bar";        // steps counted from each bar line, or from the "song"'s start
    std::optional<int> inputChannel; // else every input event keeps its own channel
    std::optional<unsigned> seed;
    double tail = 10; // seconds the output may play out past the music's end
    int sampleRate = 48000;
    int block = 64;
    bool operator==(const RenderSettings&) const = default;
};
