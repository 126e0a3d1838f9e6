#pragma once

#include "tools/arguments.h"

// qvhost play: the module live on JACK until Ctrl-C, SIGTERM or the server
// stops; every note it started is ended before the client closes.
void playCommand(const PlaySettings& settings);
