// Sessions through the plugin in blocks of every length: every output checked
// as it comes.
#include "tools/qvvalidate/checks/checks.h"
#include "host/module_file.h"
#include "host/plugin_instance.h"
#include "tools/qvvalidate/sessions/output_check.h"
#include "tools/qvvalidate/sessions/session_checks.h"
#include "tools/qvvalidate/sessions/session_player.h"

namespace {

Outcome playChecked(CheckContext& context, SessionKind kind, std::int32_t fixedBlock) {
    return forEachSession(
        context, kind,
        [&](const PluginDescription& plugin, const Session& session, SessionTally& tally) {
            const PlayResult result =
                playSession(context.module(), plugin, session, blockPlan(session.length, fixedBlock, session.seed));
            ++tally.played;
            return faultOutcome(plugin, session, result.fault);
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

Outcome checkRecordsUntouched(CheckContext& context) {
    return forEachSession(
        context, SessionKind::WellFormed,
        [&](const PluginDescription& plugin, const Session& session, SessionTally& tally) {
            PluginInstance instance(context.module(), plugin);
            SessionPlayer player(instance, session, blockPlan(session.length, 0, session.seed));
            player.watchRecords();
            player.playToEnd();
            ++tally.played;
            return faultOutcome(plugin, session, player.firstFault());
        },
        [](const SessionTally& tally) {
            return std::to_string(tally.played) +
                   " sessions, the host's records and their bytes as the host wrote them";
        });
}
