#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/description.h"
#include "host/host_error.h"
#include "tools/steering.h"

// What the user typed wrong: reported with the usage's exit status.
class UsageError : public HostError {
public:
    using HostError::HostError;
};

// The exit status of a usage error.
inline constexpr int usageStatus = 2;

// What render and play share: the module and the arpeggio's options.
struct ArpeggioSettings {
    std::string module;
    std::optional<double> bpm; // render: replaces the file's tempo map
    std::string rate = "1/16";
    double stepBeats = 0.25; // the rate in quarter notes
    double gate = 0.5;
    double swing = 0;
    std::string mode = "up";   // a label of the Mode pin, checked against the document
    std::string octaves = "1"; // likewise for Octave
    bool operator==(const ArpeggioSettings&) const = default;
};

struct RenderSettings : ArpeggioSettings {
    std::string in;
    std::string out = "arpeggio.mid";
    std::string svg;
    std::string wav;
    std::string soundfont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
    std::optional<double> gainDb; // the WAV's gain; else its peak goes to -1 dBFS
    int channel = 0; // the input channel the plugin hears, 1 to 16; 0 for all
    int outChannel = 1;
    bool withInput = false;
    int inputChannel = 16;
    std::optional<unsigned> seed;
    int sampleRate = 48000;
    int block = 64;
    bool operator==(const RenderSettings&) const = default;
};

struct PlaySettings : ArpeggioSettings {
    std::string clock = "internal"; // or "transport", "midi"
    std::string name = "qvhost";
    bool clockThrough = false; // with clock "midi": the clock messages passed on to MIDI Out
    bool latch = false;
    Steering steering; // --cc mode=20 ...
    std::vector<std::string> connectIn;  // ports connected to the client's input
    std::vector<std::string> connectOut; // ports its output is connected to
    bool operator==(const PlaySettings&) const = default;
};

// What a command line asks for.
struct Invocation {
    enum class Command { Info, Render, Play, Ports, Print };
    Command command = Command::Print;
    std::string module; // info's
    RenderSettings render;
    PlaySettings play;
    std::string text; // Print: the help or the version, for standard output
};

// qvhost's arguments (without the program's name). Throws UsageError with
// one line.
Invocation parseArguments(const std::vector<std::string>& args);

// A note value as a step in quarter notes: 1/1 to 1/64, with T for a
// triplet or a trailing dot for a dotted value; nothing for anything else.
std::optional<double> stepBeatsOf(const std::string& rate);

// Every rate --rate takes, slowest first: what a rate controller spreads its
// range over.
std::vector<std::string> rateChoices();

// A choice of an enum pin by its label, in any case. Throws UsageError
// naming the option and the choices.
int choiceByLabel(const PinDescription& pin, const std::string& option, const std::string& label);
