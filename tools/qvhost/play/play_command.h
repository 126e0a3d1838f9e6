#pragma once

#include "tools/qvhost/play/play_settings.h"

// qvhost play: the module live on JACK until Ctrl-C, SIGTERM or the server
// stops; every note it started is ended before the client closes.
void playCommand(const PlaySettings& settings);
