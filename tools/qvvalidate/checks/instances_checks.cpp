// Instances that share nothing: interleaved, and on another thread.
#include "tools/qvvalidate/small_stack_thread.h"

#include "tools/qvvalidate/checks/checks.h"
#include "tools/qvvalidate/checks/reference_runs.h"
#include "tools/qvvalidate/sessions/session_player.h"
#include "tools/qvvalidate/sessions/session_checks.h"

Outcome checkInstancesIndependent(CheckContext& context) {
    return forEachSession(
        context, SessionKind::WellFormed,
        [&](const PluginDescription& plugin, const Session& session, SessionTally& tally) {
            ModuleFile& module = context.module();
            // Of the same parity: the same kind of enum changes.
            const Session other =
                makeSession(plugin, session.seed ^ 0x9E3779B97F4A7C15ull, SessionKind::WellFormed, session.index + 2);
            const auto blocksA = blockPlan(session.length, referenceBlock, 0);
            const auto blocksB = blockPlan(other.length, referenceBlock, 0);
            const auto aloneA = playSession(module, plugin, session, blocksA).outputs;
            const auto aloneB = playSession(module, plugin, other, blocksB).outputs;
            if (aloneA != playSession(module, plugin, session, blocksA).outputs ||
                aloneB != playSession(module, plugin, other, blocksB).outputs) {
                ++tally.skipped;
                return Outcome::pass();
            }
            ++tally.played;
            PluginInstance a(module, plugin), b(module, plugin);
            SessionPlayer playerA(a, session, blocksA), playerB(b, other, blocksB);
            while (!playerA.done() || !playerB.done()) {
                if (!playerA.done()) {
                    playerA.step();
                }
                if (!playerB.done()) {
                    playerB.step();
                }
            }
            const std::string differenceA = firstDifference(aloneA, playerA.outputs());
            const std::string differenceB = firstDifference(aloneB, playerB.outputs());
            if (differenceA.empty() && differenceB.empty()) {
                return Outcome::pass();
            }
            if (!staysAlike(module, plugin, session, blocksA, aloneA) ||
                !staysAlike(module, plugin, other, blocksB, aloneB)) {
                --tally.played;
                ++tally.skipped;
                return Outcome::pass();
            }
            if (!differenceA.empty()) {
                return Outcome::fail(whereIn(plugin, session) + ", interleaved with a second instance: " + differenceA);
            }
            if (!differenceB.empty()) {
                return Outcome::fail(whereIn(plugin, other) + ", interleaved with a first instance: " + differenceB);
            }
            return Outcome::pass();
        },
        [](const SessionTally& tally) {
            return std::to_string(tally.played) + " pairs of instances alike interleaved and alone" +
                   (tally.skipped > 0 ? "; " + std::to_string(tally.skipped) + " non-deterministic, skipped" : "");
        });
}

// Hosts create plugins on one thread and process them on another, whose
// stack may be 1 MB, as Windows gives a thread.
Outcome checkOtherThread(CheckContext& context) {
    const Variant elsewhere{"created on one thread and processed on another with a 1 MB stack",
                            [](ModuleFile& module, const PluginDescription& plugin, const Session& session) {
                                PluginInstance instance(module, plugin);
                                SessionPlayer player(instance, session, blockPlan(session.length, referenceBlock, 0));
                                runOnThreadWithStack(hostThreadStack, [&] { player.playToEnd(); });
                                return player.outputs();
                            }};
    return againstReference(context, {elsewhere},
                            "alike when processed on another thread than the one that created the plugin, with a 1 MB "
                            "stack");
}
