#pragma once

#include <optional>
#include <string>

#include "tools/qvhost/arpeggio_settings.h"

// What qvhost render is asked to do.
struct RenderSettings : ArpeggioSettings {
    std::string in;
    std::string out = "arpeggio.mid";
    std::string svg;
    std::string wav;
    std::string soundfont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
    std::optional<double> gainDb; // the WAV's gain; else its peak goes to -1 dBFS
    int channel = 0;              // the input channel the plugin hears, 1 to 16; 0 for all
    int outChannel = 1;
    bool withInput = false;
    int inputChannel = 16;
    std::optional<unsigned> seed;
    int sampleRate = 48000;
    int block = 64;
    bool operator==(const RenderSettings&) const = default;
};
