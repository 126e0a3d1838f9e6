// The notes a plugin leaves sounding: by itself, once every key, pedal and
// bool is let go, judged before the host sends any all notes off; and after
// all notes off and all sound off, with keys still down.
#include "tools/qvvalidate/checks/checks.h"
#include "module/host_event.h"
#include "tools/qvvalidate/sessions/output_check.h"
#include "tools/qvvalidate/sessions/session_checks.h"
#include "tools/qvvalidate/sessions/session_player.h"

// Each session is played with a lengthened tail and its output tracked up to the all notes off, so
// a note still on there is one the plugin did not end by itself. Such a note fails the check at
// once. Notes too soft and oddities don't stop it: they are kept in the variables the lambda
// captures, and become a warning only if every session passed.
Outcome checkNotesEnded(CheckContext& context) {
    std::string oddity; // the first, with where it was heard
    int oddities = 0;
    std::string silent; // the first note-on too soft for MIDI 1.0, with where
    Outcome outcome = forEachSession(
        context, SessionKind::WellFormed,
        [&](const PluginDescription& plugin, const Session& played, SessionTally& tally) {
            // From here on the block plan, the tracker and the messages all go by this copy: its
            // length, not that of `played`, is what the plugin is given.
            const Session session = withLongTail(played);
            const PlayResult result =
                playSession(context.module(), plugin, session, blockPlan(session.length, 0, session.seed));
            ++tally.played;
            // A negative frame means the session sends no all notes off, so its end is the moment
            // judged. With the release at frame 48000 and all notes off at 96000, a hanging note
            // is reported as still on 48000 frames after.
            const std::int64_t judged = session.allNotesOffFrame >= 0 ? session.allNotesOffFrame : session.length;
            const OutputNotes tracker = tracked(plugin, session, result.outputs, session.allNotesOffFrame);
            if (silent.empty() && !tracker.firstSilentNoteOn().empty()) {
                silent = whereIn(plugin, session) + ": " + tracker.firstSilentNoteOn();
            }
            // Tested before the sum below grows: `oddities == 0` then still means that no earlier
            // session had one, and the text kept belongs to the first.
            if (tracker.oddities() > 0 && oddities == 0) {
                oddity = whereIn(plugin, session) + ": " + tracker.firstOddity();
            }
            oddities += tracker.oddities();
            if (const std::vector<std::string> left = leftSounding(tracker); !left.empty()) {
                return Outcome::fail(whereIn(plugin, session) + ": " + firstAndCount(left) + ", still on " +
                                     std::to_string(judged - session.releaseFrame) +
                                     " frames after every key, pedal and bool was let go at frame " +
                                     std::to_string(session.releaseFrame) + ", before any all notes off");
            }
            return Outcome::pass();
        },
        [](const SessionTally& tally) {
            return std::to_string(tally.played) + " sessions, every note ended once the keys were let go";
        });
    // Only one warning can be returned, and a silent note-on goes before the oddities. A failure
    // or a skip passes both tests by and is returned as it came.
    if (outcome.verdict == Verdict::Pass && !silent.empty()) {
        return Outcome::warn(silent);
    }
    // The first oddity is quoted and the others only counted: 3 in all gives "(and 2 more)".
    if (outcome.verdict == Verdict::Pass && oddities > 0) {
        return Outcome::warn(oddity + (oddities > 1 ? " (and " + std::to_string(oddities - 1) + " more)" : "") +
                             ": a note-off gone to another pitch than its note-on's, or two keys that give one pitch "
                             "and one note-off between them?");
    }
    return outcome;
}

Outcome checkAllNotesOff(CheckContext& context) {
    return forEachSession(
        context, SessionKind::AllNotesOff,
        [&](const PluginDescription& plugin, const Session& session, SessionTally& tally) {
            const PlayResult result =
                playSession(context.module(), plugin, session, blockPlan(session.length, 0, session.seed));
            ++tally.played;
            // No frame to stop at is given here (-1), unlike in checkNotesEnded: what the plugin
            // does after the all notes off is the very thing judged.
            if (const std::vector<std::string> left = leftSounding(tracked(plugin, session, result.outputs, -1));
                !left.empty()) {
                return Outcome::fail(whereIn(plugin, session) + ": " + firstAndCount(left) + ", still on " +
                                     std::to_string(sessionTail) +
                                     " frames after all notes off and all sound off at frame " +
                                     std::to_string(session.allNotesOffFrame) + " (keys still down)");
            }
            return Outcome::pass();
        },
        [](const SessionTally& tally) {
            return std::to_string(tally.played) + " sessions, nothing sounding after all notes off";
        });
}

namespace {

// Sessions one after another, each of them offset past the last, until the
// whole is `seconds` long at 48 kHz: what one instance plays for that long.
// Judged as one session: the last release, and the last all notes off.
Session soakSession(const PluginDescription& plugin, std::uint64_t seed, int seconds) {
    // Widened before multiplying: in 32 bits the product would overflow from 44,740 seconds on.
    const std::int64_t length = static_cast<std::int64_t>(seconds) * 48000;
    Session soak{seed, SessionKind::WellFormed, 0, 0, {}, 0};
    // Whole sessions are added until the length is reached, so the soak may run past it, and zero
    // seconds gives an empty one. The loop ends only because each part adds to the length.
    for (int index = 0; soak.length < length; ++index) {
        const Session part = makeSession(plugin, sessionSeed(seed, index), SessionKind::WellFormed, index);
        for (ScheduledEvent event : part.events) {
            // `soak.length` is still the length without this part, so it is the part's first
            // frame: after 100,000 frames, an event at frame 10 moves to 100,010.
            event.frame += soak.length;
            soak.events.push_back(std::move(event));
        }
        // Overwritten by each part, so the last one's frames stay. Both need the length from
        // before the part is added below. The -1 is kept as it is, since adding the offset would
        // turn "none" into a real frame.
        soak.releaseFrame = soak.length + part.releaseFrame;
        soak.allNotesOffFrame = part.allNotesOffFrame >= 0 ? soak.length + part.allNotesOffFrame : -1;
        soak.length += part.length;
    }
    return soak;
}

} // namespace

// One instance plays the whole soak, so what builds up from session to session has time to show.
// The first plugin to fail ends the check, and those after it are not played.
Outcome checkSoak(CheckContext& context) {
    const int seconds = context.settings().soakSeconds;
    ModuleFile& module = context.module();
    if (module.plugins().empty()) {
        return Outcome::skip("no plugins documented: " + module.documentError());
    }
    for (const PluginDescription& plugin : module.plugins()) {
        context.step(std::to_string(seconds) + " seconds of sessions on one instance of \"" + plugin.id + "\"");
        // The tail is added once, after the joined sessions, and not between them.
        const Session soak = withLongTail(soakSession(plugin, sessionSeed(context.settings().seed, 0), seconds));
        const PlayResult result = playSession(module, plugin, soak, blockPlan(soak.length, 64, 0));
        const std::string where = "\"" + plugin.id + "\" after " + std::to_string(seconds) + " seconds (" +
                                  std::to_string(soak.length / 64) + " blocks of 64 frames)";
        // A fault is reported ahead of hanging notes, and the output is then not tracked at all.
        if (result.fault) {
            return Outcome::fail(where + ": " + result.fault->describe());
        }
        const OutputNotes tracker = tracked(plugin, soak, result.outputs, soak.allNotesOffFrame);
        if (const std::vector<std::string> left = leftSounding(tracker); !left.empty()) {
            return Outcome::fail(where + ": " + firstAndCount(left) +
                                 ", still on after every key, pedal and bool was let go at frame " +
                                 std::to_string(soak.releaseFrame));
        }
    }
    return Outcome::pass(std::to_string(seconds) +
                         " seconds of sessions on one instance of each plugin, every output well-formed and every "
                         "note ended");
}
