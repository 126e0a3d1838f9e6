#pragma once

#include <string>

#include "tools/arguments.h"

// qvhost info: the module's plugins and their pins, on standard output.
void infoCommand(const std::string& modulePath);

// qvhost render: the input through the plugin into the output files, all or
// none of them written; one summary line on standard output.
void renderCommand(const RenderSettings& settings);
