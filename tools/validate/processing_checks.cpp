// Sessions through the plugin: every output checked as it comes, and the
// notes it leaves sounding.
#include "tools/validate/checks.h"
#include "tools/validate/module_under_test.h"
#include "tools/validate/output_check.h"
#include "tools/validate/session_checks.h"
#include "tools/validate/session_player.h"

std::string whereIn(const PluginDescription& plugin, const Session& session) {
    return "plugin \"" + plugin.id + "\", " + session.describe();
}

// Runs each on every plugin and session in turn and returns the first outcome that is not a pass,
// unchanged. One tally spans all plugins; each has to count in it what it played or skipped, since
// nothing here does, and passed turns it into the closing text.
Outcome forEachSession(CheckContext& context, SessionKind kind,
                       const std::function<Outcome(const PluginDescription&, const Session&, SessionTally&)>& each,
                       const std::function<std::string(const SessionTally&)>& passed) {
    ModuleUnderTest& module = context.module();
    if (module.plugins().empty()) {
        return Outcome::skip("no plugins documented: " + module.documentError());
    }
    SessionTally tally;
    for (const PluginDescription& plugin : module.plugins()) {
        for (int index = 0; index < context.settings().sessions; ++index) {
            // The seed comes from the settings and the index alone, so session 3 has the same seed
            // for every plugin.
            const Session session = makeSession(plugin, sessionSeed(context.settings().seed, index), kind, index);
            context.step(whereIn(plugin, session));
            Outcome outcome = each(plugin, session, tally);
            if (outcome.verdict != Verdict::Pass) {
                return outcome;
            }
        }
    }
    // Sessions that were all skipped prove nothing, so the verdict is a skip. A single played
    // session is enough for a pass: 1 played and 9 skipped still passes.
    if (tally.played == 0 && tally.skipped > 0) {
        return Outcome::skip(passed(tally));
    }
    return Outcome::pass(passed(tally));
}

namespace {

// Plays each session under a block plan drawn from fixedBlock and the session's own seed, and
// fails on the first fault playSession reports. The checks below differ only in the kind and block
// size they pass; those that fix no size pass 0.
Outcome playChecked(CheckContext& context, SessionKind kind, std::int32_t fixedBlock) {
    ModuleUnderTest* module = nullptr;
    return forEachSession(
        context, kind,
        [&](const PluginDescription& plugin, const Session& session, SessionTally& tally) {
            module = &context.module();
            const PlayResult result =
                playSession(*module, plugin, session, blockPlan(session.length, fixedBlock, session.seed));
            ++tally.played;
            if (result.fault) {
                return Outcome::fail(whereIn(plugin, session) + ", " + result.fault->describe());
            }
            return Outcome::pass();
        },
        [](const SessionTally& tally) { return std::to_string(tally.played) + " sessions, every output well-formed"; });
}

} // namespace

Outcome checkMalformedInput(CheckContext& context) { return playChecked(context, SessionKind::Malformed, 0); }
Outcome checkRandomBlocks(CheckContext& context) { return playChecked(context, SessionKind::WellFormed, 0); }
Outcome checkBlocksOf1(CheckContext& context) { return playChecked(context, SessionKind::WellFormed, 1); }
Outcome checkBlocksOf2(CheckContext& context) { return playChecked(context, SessionKind::WellFormed, 2); }
Outcome checkBlocksOf64(CheckContext& context) { return playChecked(context, SessionKind::WellFormed, 64); }
Outcome checkBlocksOf4096(CheckContext& context) { return playChecked(context, SessionKind::WellFormed, 4096); }

// Replays the outputs of each session through a NoteTracker and fails if a note or pedal is still
// on at the end.
Outcome checkNotesEnded(CheckContext& context) {
    return forEachSession(
        context, SessionKind::WellFormed,
        [&](const PluginDescription& plugin, const Session& session, SessionTally& tally) {
            const PlayResult result =
                playSession(context.module(), plugin, session, blockPlan(session.length, 0, session.seed));
            ++tally.played;
            // Made anew for each session, so a note left on in one cannot count against the next.
            NoteTracker tracker;
            for (const PlayedOutput& output : result.outputs) {
                const PinDescription& pin = plugin.pins[static_cast<std::size_t>(output.pinId)];
                // Only MIDI pins can start or end notes, so other outputs are passed over. All
                // MIDI pins of the plugin feed the same tracker.
                if (pin.datatype == PinDatatype::Midi) {
                    tracker.see(output.frame, output.bytes);
                }
            }
            std::vector<std::string> left = tracker.sounding();
            const std::vector<std::string> pedals = tracker.pedalsDown();
            // Pedals go after the notes, so the message names a note first when there is one. Two
            // notes and one pedal give the first note "(and 2 more)"; a lone pedal is named by
            // itself.
            left.insert(left.end(), pedals.begin(), pedals.end());
            if (!left.empty()) {
                return Outcome::fail(whereIn(plugin, session) + ": " + left.front() +
                                     (left.size() > 1 ? " (and " + std::to_string(left.size() - 1) + " more)" : "") +
                                     ", still on " + std::to_string(sessionTail) + " frames after every key, pedal and "
                                     "bool was let go at frame " + std::to_string(session.releaseFrame));
            }
            return Outcome::pass();
        },
        [](const SessionTally& tally) {
            return std::to_string(tally.played) + " sessions, every note ended once the keys were let go";
        });
}
