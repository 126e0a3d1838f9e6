// The notes a plugin leaves sounding once every key, pedal and bool is let go.
#include "tools/qvvalidate/checks/checks.h"
#include "tools/qvvalidate/sessions/output_check.h"
#include "tools/qvvalidate/sessions/session_checks.h"
#include "tools/qvvalidate/sessions/session_player.h"

Outcome checkNotesEnded(CheckContext& context) {
    return forEachSession(
        context, SessionKind::WellFormed,
        [&](const PluginDescription& plugin, const Session& session, SessionTally& tally) {
            const PlayResult result =
                playSession(context.module(), plugin, session, blockPlan(session.length, 0, session.seed));
            ++tally.played;
            NoteTracker tracker;
            for (const RenderedOutput& output : result.outputs) {
                const PinDescription& pin = plugin.pins[static_cast<std::size_t>(output.pinId)];
                if (pin.datatype == PinDatatype::Midi) {
                    tracker.see(output.sample, output.bytes);
                }
            }
            std::vector<std::string> left = tracker.sounding();
            const std::vector<std::string> pedals = tracker.pedalsDown();
            left.insert(left.end(), pedals.begin(), pedals.end());
            if (!left.empty()) {
                return Outcome::fail(whereIn(plugin, session) + ": " + left.front() +
                                     (left.size() > 1 ? " (and " + std::to_string(left.size() - 1) + " more)" : "") +
                                     ", still on " + std::to_string(sessionTail) +
                                     " frames after every key, pedal and "
                                     "bool was let go at frame " +
                                     std::to_string(session.releaseFrame));
            }
            return Outcome::pass();
        },
        [](const SessionTally& tally) {
            return std::to_string(tally.played) + " sessions, every note ended once the keys were let go";
        });
}
