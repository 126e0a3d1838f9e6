// What a plugin does on the audio thread: no allocation, free, lock, sleep or I/O.
#include <algorithm>
#include <cstdio>

#include "tools/qvvalidate/watch/allocation_watch.h"
#include "tools/qvvalidate/checks/checks.h"
#include "host/module_file.h"
#include "tools/qvvalidate/sessions/session_checks.h"
#include "tools/qvvalidate/sessions/session_player.h"

Outcome checkRealtimeSafety(CheckContext& context) {
    if (!allocation_watch::available()) {
        return Outcome::skip("this build cannot watch allocations (a sanitizer owns the allocator)");
    }
    return forEachSession(
        context, SessionKind::WellFormed,
        [&](const PluginDescription& plugin, const Session& session, SessionTally& tally) {
            // In blocks of every length, and of 64 frames as hosts mostly give them: a thousand
            // blocks and more of one instance, for what a plugin does only now and then.
            for (const std::int32_t fixed : {0, 64}) {
                PluginInstance instance(context.module(), plugin);
                SessionPlayer player(instance, session, blockPlan(session.length, fixed, session.seed));
                player.playToEnd();
                if (player.firstOffence()) {
                    return faultOutcome(plugin, session, player.firstOffence());
                }
            }
            ++tally.played;
            return Outcome::pass();
        },
        [](const SessionTally& tally) {
            std::string covered =
                std::to_string(tally.played) +
                " sessions, in random blocks and in blocks of 64, and every block the checks before this one "
                "played, without an allocation, free, lock, sleep or I/O in processBlock";
            if (const std::size_t others = allocation_watch::otherThreadsCalls(); others > 0) {
                covered += "; the module's own threads made " + std::to_string(others) +
                           " such calls meanwhile, which are not the audio thread's";
            }
            return covered;
        });
}
