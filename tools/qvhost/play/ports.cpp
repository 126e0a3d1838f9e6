/*
 * Opens JACK clients, lists the server's MIDI ports, and finds the ports a mistyped name may have
 * meant. portsCommand goes through openClient and midiPorts and prints what they return.
 * nearPortNames works on such a list alone, without a client, comparing names by edit distance and
 * by shared words.
 */
#include "tools/qvhost/play/ports.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include <jack/jack.h>

#include "tools/common/command_error.h"
#include "tools/common/lower_case.h"

namespace {

// Letters and digits in runs, lower case: "system:midi_capture_1" has system, midi, capture, 1.
std::vector<std::string> wordsOf(const std::string& name) {
    std::vector<std::string> words;
    std::string word;
    // The added space ends the last word, which would otherwise never be pushed.
    for (char c : lowerCase(name) + ' ') {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

// The least number of letters inserted, removed or replaced to turn a into b, with one row of the
// table kept instead of all. For "b" and "ab" the row goes from 0 1 2 to 1 1 1, and the last
// entry, 1, is the answer.
std::size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // The entry is about to be overwritten, but the next column needs it as its diagonal.
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

bool near(const MidiPort& port, const std::string& wanted) {
    std::vector<std::string> names = port.aliases;
    // Aliases count as much as the name itself, since a user may know the port by either.
    names.push_back(port.name);
    for (const std::string& name : names) {
        if (editDistance(lowerCase(name), lowerCase(wanted)) <= 3) {
            return true;
        }
        for (const std::string& mine : wordsOf(name)) {
            for (const std::string& theirs : wordsOf(wanted)) {
                // Words of one or two characters, such as port numbers, and "midi" occur in too
                // many names to tell ports apart. With "system:midi_capture_1", only system and
                // capture can match.
                if (mine.size() > 2 && mine == theirs && mine != "midi") {
                    return true;
                }
            }
        }
    }
    return false;
}

} // namespace

std::vector<MidiPort> midiPorts(jack_client_t* client) {
    std::vector<MidiPort> ports;
    // The type filter leaves audio ports out, and flags of 0 take both directions. JACK returns
    // null, not an empty list, when nothing matches.
    const char** names = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, 0);
    if (names == nullptr) {
        return ports;
    }
    for (const char** name = names; *name != nullptr; ++name) {
        jack_port_t* port = jack_port_by_name(client, *name);
        // A port can vanish between the listing and this lookup when its client closes.
        if (port == nullptr) {
            continue;
        }
        MidiPort midi{*name, (jack_port_flags(port) & JackPortIsOutput) != 0, {}};
        const int size = jack_port_name_size();
        // JACK writes up to two aliases into buffers of the caller's, each at least
        // jack_port_name_size() long.
        std::vector<char> first(static_cast<std::size_t>(size));
        std::vector<char> second(static_cast<std::size_t>(size));
        char* aliases[2] = {first.data(), second.data()};
        const int count = jack_port_get_aliases(port, aliases);
        for (int i = 0; i < count; ++i) {
            midi.aliases.emplace_back(aliases[i]);
        }
        ports.push_back(std::move(midi));
    }
    // The array belongs to libjack's allocator and is released with jack_free; the names were
    // copied into the ports above.
    jack_free(names);
    return ports;
}

std::vector<std::string> nearPortNames(const std::vector<MidiPort>& ports, const std::string& wanted, bool output) {
    std::vector<std::string> nearNames;
    std::vector<std::string> all;
    for (const MidiPort& port : ports) {
        if (port.output != output) {
            continue;
        }
        all.push_back(port.name);
        if (near(port, wanted)) {
            nearNames.push_back(port.name);
        }
    }
    // With nothing near, the whole list of that direction is still of use to choose from.
    return nearNames.empty() ? all : nearNames;
}

namespace {

// libjack reports through these; the tool reports once, itself.
void quiet(const char*) {}

} // namespace

jack_client_t* openClient(const std::string& name) {
    // Set before the first open, since a failing open is what makes libjack print.
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    jack_status_t status{};
    jack_client_t* client = jack_client_open(name.c_str(), JackNoStartServer, &status);
    // A server that is busy (just started, another client joining, a client
    // slow to answer its notice of a new one) can fail a client's try with a
    // communication error: asked again for up to ten seconds before the user
    // hears of it.
    for (int attempt = 0; client == nullptr && (status & JackServerError) != 0 && attempt < 100; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        client = jack_client_open(name.c_str(), JackNoStartServer, &status);
    }
    if (client == nullptr) {
        // JackNoStartServer keeps libjack from launching a server itself, so this status means
        // that none could be reached.
        if ((status & JackServerFailed) != 0) {
            throw CommandError("no JACK server: start one with jackd (for example jackd -d alsa, or jackd -d dummy)");
        }
        throw CommandError("the JACK server refused the client \"" + name + "\" (status " + std::to_string(status) +
                           ")");
    }
    return client;
}

void portsCommand() {
    // openClient throws rather than return null, so the pointer always holds a client, closed on
    // every way out, exceptions included.
    std::unique_ptr<jack_client_t, int (*)(jack_client_t*)> client(openClient("qvhost-ports"), jack_client_close);
    const std::vector<MidiPort> ports = midiPorts(client.get());
    std::printf("MIDI ports; outputs go to --connect-in, inputs to --connect-out:\n");
    for (const MidiPort& port : ports) {
        std::string aliases;
        for (const std::string& alias : port.aliases) {
            aliases += (aliases.empty() ? "  also " : ", ") + alias;
        }
        std::printf("  %-6s %s%s\n", port.output ? "output" : "input", port.name.c_str(), aliases.c_str());
    }
    if (ports.empty()) {
        std::printf("  (none)\n");
    }
}
