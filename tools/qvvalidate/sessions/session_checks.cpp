/*
 * Draws the sessions of one kind for each documented plugin and hands each to a check's callback,
 * stopping at the first outcome that is no pass. One tally runs through all plugins and sessions;
 * the loop only reads it at the end, so the callback must do the counting.
 */
#include "tools/qvvalidate/sessions/session_checks.h"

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
            const Session session = makeSession(plugin, sessionSeed(context.settings().seed, index), kind, index);
            context.step(whereIn(plugin, session));
            Outcome outcome = each(plugin, session, tally);
            if (outcome.verdict != Verdict::Pass) {
                return outcome;
            }
        }
    }
    // With 0 played and 5 skipped nothing was judged, so the answer is a skip; 1 played and 4
    // skipped is a pass.
    if (tally.played == 0 && tally.skipped > 0) {
        return Outcome::skip(passed(tally));
    }
    return Outcome::pass(passed(tally));
}
