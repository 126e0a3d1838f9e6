/*
 * Writes what the module's plugins put out in seeded sessions as text, and compares two such
 * texts. writeTrace puts out a header with the settings, then for each session a line with its key
 * and whether it is deterministic, followed by a line per output. compareTraces parses both with
 * read, demands equal headers, then walks the first trace's sessions and returns at the first
 * difference. Writer and reader must agree on the line format, so a change to one needs the same
 * change in the other.
 */
#include "tools/qvvalidate/trace.h"

#include <istream>
#include <map>
#include <ostream>
#include <vector>

#include "host/module_file.h"
#include "tools/qvvalidate/sessions/output_check.h"
#include "tools/qvvalidate/sessions/session_player.h"

void writeTrace(const ValidationSettings& settings, std::ostream& out) {
    const std::unique_ptr<ModuleFile> loaded = openModule(settings.modulePath, settings.plugin);
    ModuleFile& module = *loaded;
    out << "qvvalidate trace 1\nseed " << settings.seed << "\nsessions " << settings.sessions << '\n';
    for (const PluginDescription& plugin : module.plugins()) {
        for (int index = 0; index < settings.sessions; ++index) {
            // Sessions 3, 7, 11 and so on are malformed.
            const SessionKind kind = index % 4 == 3 ? SessionKind::Malformed : SessionKind::WellFormed;
            const Session session = makeSession(plugin, sessionSeed(settings.seed, index), kind, index);
            // The lengths are drawn with the session's own seed, so they can be drawn again alike
            // for a second trace with the same settings.
            const auto blocks = blockPlan(session.length, 0, session.seed);
            const PlayResult first = playSession(module, plugin, session, blocks);
            // A Random stretch of a few steps can give two runs alike by chance.
            const bool deterministic = staysAlike(module, plugin, session, blocks, first.outputs);
            // The tab parts the plugin's id from the index, and the last space parts both from the
            // verdict; an id may therefore hold spaces.
            out << "session " << plugin.id << '\t' << index << ' '
                << (deterministic ? "deterministic" : "non-deterministic") << '\n';
            for (const RenderedOutput& output : first.outputs) {
                out << output.sample << ' ' << output.pinId << ' ' << hex(output.bytes, allBytes) << '\n';
            }
        }
    }
}

namespace {

struct TraceSession {
    bool deterministic = true;
    std::vector<std::string> lines;
};

// The map sorts its keys as text, which puts index 10 before index 2, so order keeps the sequence
// in which the sessions were written.
struct Trace {
    std::string header;
    std::vector<std::string> order;
    std::map<std::string, TraceSession> sessions;
};

// A line without its end, whichever system wrote it.
bool nextLine(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) {
        return false;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return true;
}

bool read(std::istream& in, Trace& trace) {
    std::string line;
    if (!nextLine(in, line) || line != "qvvalidate trace 1") {
        return false;
    }
    // The two settings lines become one string to compare, such as "seed 5; sessions 4; ".
    for (int i = 0; i < 2 && nextLine(in, line); ++i) {
        trace.header += line + "; ";
    }
    // Points into the map, whose elements stay where they are when others are inserted.
    TraceSession* current = nullptr;
    while (nextLine(in, line)) {
        if (line.starts_with("session ")) {
            const std::size_t space = line.rfind(' ');
            // The key is what lies between the 8 characters of "session " and the last space: the
            // id, the tab and the index.
            const std::string key = line.substr(8, space - 8);
            trace.order.push_back(key);
            current = &trace.sessions[key];
            current->deterministic = line.substr(space + 1) == "deterministic";
        } else if (current != nullptr) {
            // Output lines belong to the session line before them. They start with a frame number,
            // so they cannot be taken for a session line; one that comes before any session makes
            // the trace invalid.
            current->lines.push_back(line);
        } else {
            return false;
        }
    }
    return true;
}

std::string named(const std::string& key) {
    const std::size_t tab = key.find('\t');
    return "plugin \"" + key.substr(0, tab) + "\" session " + key.substr(tab + 1);
}

} // namespace

// In the result, the first flag says whether the traces could be compared, the second whether they
// agree. Reading uses up both streams.
TraceComparison compareTraces(std::istream& a, std::istream& b) {
    Trace first, second;
    if (!read(a, first) || !read(b, second)) {
        return {false, false, "not a qvvalidate trace"};
    }
    if (first.header != second.header) {
        return {false, false,
                "the traces were made with other settings (" + first.header + "against " + second.header + ")"};
    }
    int compared = 0, skipped = 0;
    for (const std::string& key : first.order) {
        const auto other = second.sessions.find(key);
        if (other == second.sessions.end()) {
            return {true, false, named(key) + " is in the first trace only"};
        }
        const TraceSession& x = first.sessions[key];
        const TraceSession& y = other->second;
        // One non-deterministic verdict in either trace is enough to leave the session out, since
        // its outputs may differ without any change in the plugin.
        if (!x.deterministic || !y.deterministic) {
            ++skipped;
            continue;
        }
        ++compared;
        // Runs to the longer list, so that a missing output counts as a difference: 3 lines
        // against 2 differ at output 2, with "(nothing)" on the shorter side.
        for (std::size_t i = 0; i < std::max(x.lines.size(), y.lines.size()); ++i) {
            const std::string left = i < x.lines.size() ? x.lines[i] : "(nothing)";
            const std::string right = i < y.lines.size() ? y.lines[i] : "(nothing)";
            if (left != right) {
                return {true, false,
                        named(key) + ", output " + std::to_string(i) + ": the first has " + left + ", the second " +
                            right};
            }
        }
    }
    // Reached only when each key of the first trace was found in the second, so a different count
    // points to extra sessions there.
    if (first.order.size() != second.order.size()) {
        return {true, false, "the second trace has sessions the first does not"};
    }
    return {true, true,
            "the traces agree: " + std::to_string(compared) + " sessions alike" +
                (skipped > 0 ? ", " + std::to_string(skipped) + " non-deterministic, skipped" : "")};
}
