#pragma once

#include <string>
#include <vector>

#include "host/description.h"

// --lane: a rhythm lane typed as one string, a character a step: x On,
// . Rest, - Tie, A Accent, 2 3 4 Ratchet 2 to 4, ? Maybe. Its length is the
// lane's (Steps), 1 to 16.

// The steps' labels, in order. Throws UsageError naming a character outside
// the table and its place (from 1), or a length outside 1 to 16.
std::vector<std::string> laneSteps(const std::string& lane);

// The lane as the --set texts a plugin with Steps and Step 1 ... Step 16
// pins takes: Steps first, then each step. Throws UsageError for a plugin
// without those pins.
std::vector<std::string> laneSets(const std::string& lane, const PluginDescription& plugin);
