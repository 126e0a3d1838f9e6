#pragma once

#include <string>
#include <vector>

#include "host/host_error.h"
#include "host/description.h"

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
    double bpm = 120;
    int stepsPerWholeNote = 16;
    double gate = 0.5;
    double swing = 0;
    std::string mode = "up";
    std::string octaves = "1";
    int sampleRate = 48000;
    int block = 64;
};

// The arguments after "render": the module, then options. Throws UsageError.
RenderSettings parseRender(const std::vector<std::string>& args);

// A choice of an enum pin by its label, in any case. Throws UsageError
// naming the option and the choices.
int choiceByLabel(const PinDescription& pin, const std::string& option, const std::string& label);
