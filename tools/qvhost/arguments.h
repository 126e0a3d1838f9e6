#pragma once

#include <string>
#include <vector>

#include "tools/common/usage_error.h"
#include "tools/qvhost/play/play_settings.h"
#include "tools/qvhost/render/render_settings.h"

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
