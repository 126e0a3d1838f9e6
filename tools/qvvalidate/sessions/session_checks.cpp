/*
 * Runs a check's callback over the seeded sessions of the module's plugins, and holds the helpers
 * with which checks judge what a plugin played. forEachSession makes the sessions, hands them on
 * one at a time and stops at the first outcome that is no pass, while the tally gathers the counts
 * for the closing message. For notes left sounding, tracked builds a tracker from the host's keys
 * and the plugin's outputs, leftSounding reads it and firstAndCount words the result. withLongTail
 * gives a plugin's own notes more time to end.
 */
#include "tools/qvvalidate/sessions/session_checks.h"

#include <optional>
#include <set>

#include "midi/note_message.h"
#include "module/host_event.h"

#include "host/module_file.h"

std::string whereIn(const PluginDescription& plugin, const Session& session) {
    return "plugin \"" + plugin.id + "\", " + session.describe();
}

Outcome faultOutcome(const PluginDescription& plugin, const Session& session, const std::optional<PlayFault>& fault) {
    return fault ? Outcome::fail(whereIn(plugin, session) + ", " + fault->describe()) : Outcome::pass();
}

Outcome forEachSession(CheckContext& context, SessionKind kind,
                       const std::function<Outcome(const PluginDescription&, const Session&, SessionTally&)>& each,
                       const std::function<std::string(const SessionTally&)>& passed) {
    ModuleFile& module = context.module();
    if (module.plugins().empty()) {
        return Outcome::skip("no plugins documented: " + module.documentError());
    }
    SessionTally tally;
    for (const PluginDescription& plugin : module.plugins()) {
        for (int index = 0; index < context.settings().sessions; ++index) {
            // The seed depends on the run's seed and the index, not on the plugin: session 3 of
            // two plugins shares a seed, and the plugin's description makes the difference.
            const Session session = makeSession(plugin, sessionSeed(context.settings().seed, index), kind, index);
            context.step(whereIn(plugin, session));
            Outcome outcome = each(plugin, session, tally);
            if (outcome.verdict != Verdict::Pass) {
                return outcome;
            }
        }
    }
    // A skip needs both: nothing played and something skipped. With both counts at zero the run
    // passes.
    if (tally.played == 0 && tally.skipped > 0) {
        return Outcome::skip(passed(tally));
    }
    return Outcome::pass(passed(tally));
}

OutputNotes tracked(const PluginDescription& plugin, const Session& session, const std::vector<RenderedOutput>& outputs,
                    std::int64_t until) {
    OutputNotes tracker;
    std::set<std::pair<int, int>> down; // the host's keys, by channel and note
    for (const ScheduledEvent& event : session.events) {
        if (event.type == static_cast<std::int32_t>(MpEventType::Midi)) {
            const std::optional<gmpi::midi::NoteMessage> note = gmpi::midi::noteMessageOf(event.bytes);
            if (!note) {
                continue;
            }
            const std::pair<int, int> key{note->channel.bits(), note->note};
            // A first strike is only noted in the set; a second one without a release between them
            // is told to the tracker. On, on, off at frames 0, 10, 20 gives keyStruck at 10 and
            // keyReleased at 20.
            if (!note->on) {
                tracker.keyReleased(event.frame, key.first, key.second);
                down.erase(key);
            } else if (!down.insert(key).second) {
                tracker.keyStruck(event.frame, key.first, key.second); // struck again while down
            }
        }
    }
    for (const RenderedOutput& output : outputs) {
        // An output at until itself is left out. Stopping here instead of going on relies on the
        // outputs being in frame order.
        if (until >= 0 && output.sample >= until) {
            break;
        }
        const PinDescription& pin = plugin.pins[static_cast<std::size_t>(output.pinId)];
        if (pin.datatype == PinDatatype::Midi) {
            tracker.see(output.sample, output.bytes);
        }
    }
    return tracker;
}

std::vector<std::string> leftSounding(const OutputNotes& tracker) {
    std::vector<std::string> left = tracker.sounding();
    const std::vector<std::string> pedals = tracker.pedalsDown();
    left.insert(left.end(), pedals.begin(), pedals.end());
    return left;
}

std::string firstAndCount(const std::vector<std::string>& left) {
    // The list must not be empty, as front() needs an element. Three entries give the first and
    // "(and 2 more)".
    return left.front() + (left.size() > 1 ? " (and " + std::to_string(left.size() - 1) + " more)" : "");
}

// A plugin's own notes may outlast the keys: a gate counted in time rings on
// after the Clock has stopped. What still sounds this long after everything
// was let go is stuck: 10 seconds at 48 kHz.
constexpr std::int64_t ownNotesTail = 480000;

// The session with its tail stretched to ownNotesTail: what comes after the
// release (the all notes off of half of them) comes that much later.
Session withLongTail(const Session& session) {
    Session longer = session;
    const std::int64_t shift = ownNotesTail - sessionTail;
    for (ScheduledEvent& event : longer.events) {
        // The shift is 480,000 - 16,384 = 463,616 frames. Events at the release frame itself stay
        // put, and later ones all move by the same amount, so the frame order holds.
        if (event.frame > session.releaseFrame) {
            event.frame += shift;
        }
    }
    longer.length += shift;
    // -1 means there is no such frame and has to stay -1.
    if (longer.allNotesOffFrame >= 0) {
        longer.allNotesOffFrame += shift;
    }
    return longer;
}
