// What a plugin does on the audio thread: no allocation, free, lock, sleep or I/O.
#include <algorithm>
#include <cstdio>

#include "tools/qvvalidate/watch/allocation_watch.h"
#include "tools/qvvalidate/checks/checks.h"
#include "host/module_file.h"
#include "tools/qvvalidate/sessions/session_checks.h"
#include "tools/qvvalidate/sessions/session_player.h"

// Each well-formed session gets a fresh plugin instance, played through once. The instance and the
// player are built before the watch is switched on, so that what follows it is the playing alone.
// The first offence the player noted decides the session's outcome. Where allocations cannot be
// watched the check is skipped, since a pass would then prove nothing.
Outcome checkRealtimeSafety(CheckContext& context) {
    if (!allocation_watch::available()) {
        return Outcome::skip("this build cannot watch allocations (a sanitizer owns the allocator)");
    }
    return forEachSession(
        context, SessionKind::WellFormed,
        [&](const PluginDescription& plugin, const Session& session, SessionTally& tally) {
            PluginInstance instance(context.module(), plugin);
            SessionPlayer player(instance, session, blockPlan(session.length, 0, session.seed));
            player.watchRealtime();
            player.playToEnd();
            ++tally.played;
            return faultOutcome(plugin, session, player.firstOffence());
        },
        [](const SessionTally& tally) {
            return std::to_string(tally.played) + " sessions without an allocation, free, lock, sleep or I/O";
        });
}
