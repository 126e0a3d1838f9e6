#pragma once

#include "tools/qvhost/render/render_settings.h"

// qvhost render: the input through the plugin into the output files, all or
// none of them written; one summary line on standard output.
void renderCommand(const RenderSettings& settings);
