#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/description.h"
#include "host/host_error.h"

// What the user typed wrong: reported with the usage's exit status.
class UsageError : public HostError {
public:
    using HostError::HostError;
};

extern const char* const usageText;

struct RenderSettings {
    std::string module;
    std::string in;
    std::string out = "arpeggio.mid";
    std::string svg;
    std::string wav;
    std::string soundfont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
    std::optional<double> bpm;  // replaces the file's tempo map
    std::string rate = "1/16";
    double stepBeats = 0.25;    // the rate in quarter notes
    double gate = 0.5;
    double swing = 0;
    std::string mode = "up";
    std::string octaves = "1";
    int channel = 0;            // the input channel the plugin hears, 1 to 16; 0 for all
    int outChannel = 1;
    bool withInput = false;
    int inputChannel = 16;
    std::optional<unsigned> seed;
    int sampleRate = 48000;
    int block = 64;
};

struct PlaySettings {
    std::string module;
    std::string clock = "internal"; // or "transport", "midi"
    std::optional<double> bpm;
    std::string rate = "1/16";
    double stepBeats = 0.25;
    double gate = 0.5;
    double swing = 0;
    std::string mode = "up";
    std::string octaves = "1";
    std::string name = "qvhost";
    std::string connectIn;
    std::string connectOut;
};

// The arguments after "play": the module, then options. Throws UsageError.
PlaySettings parsePlay(const std::vector<std::string>& args);

// The arguments after "render": the module, then options as "--name value"
// or "--name=value". Throws UsageError.
RenderSettings parseRender(const std::vector<std::string>& args);

// A note value as a step in quarter notes: 1/1 to 1/64, with T for a
// triplet or a trailing dot for a dotted value. Throws UsageError.
double stepBeatsOf(const std::string& rate);

// A choice of an enum pin by its label, in any case. Throws UsageError
// naming the option and the choices.
int choiceByLabel(const PinDescription& pin, const std::string& option, const std::string& label);
