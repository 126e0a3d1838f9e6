#pragma once

#include <string>
#include <vector>
#include "tools/common/command_error.h"

struct _jack_client;

// A client of the running server, libjack's own messages silenced. Throws
// CommandError with one line when no server answers or it refuses the client.
_jack_client* openClient(const std::string& name);

// The MIDI ports of a JACK server, as a player picks them.
struct MidiPort {
    std::string name;
    bool output; // a source: what --connect-in takes
    std::vector<std::string> aliases;
};

std::vector<MidiPort> midiPorts(_jack_client* client);

// Ports of one direction whose names are near `wanted`: a word in common,
// or a few letters apart; all of them when none is near.
std::vector<std::string> nearPortNames(const std::vector<MidiPort>& ports, const std::string& wanted, bool output);

// qvhost ports: every MIDI port with its direction and aliases, on standard
// output. Throws CommandError when no server answers.
void portsCommand();
