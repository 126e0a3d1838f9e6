// Sessions through the plugin in blocks of every length: every output checked
// as it comes; the host's records untouched; the same output from the same
// session twice.
#include "tools/qvvalidate/checks/checks.h"
#include "tools/qvvalidate/checks/reference_runs.h"
#include "tools/qvvalidate/watch/allocation_watch.h"
#include "host/module_file.h"
#include "host/plugin_instance.h"
#include "tools/qvvalidate/sessions/output_check.h"
#include "tools/qvvalidate/sessions/session_checks.h"
#include "tools/qvvalidate/sessions/session_player.h"

namespace {

// A `fixedBlock` of 0 asks for blocks of varying length, planned from the session's seed; any
// other value is the length of the blocks. The player checks the output as it runs, and the first
// fault it kept becomes the session's outcome.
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

// The long blocks a host with a large buffer hands over, or those --block-sizes names.
Outcome checkBlockSizes(CheckContext& context) {
    std::string sizes;
    for (const std::int32_t size : context.settings().blockSizes) {
        context.step("blocks of " + std::to_string(size) + " frames");
        // Every size plays all the sessions again. The first outcome that is not a pass, a skip or
        // warning included, ends the loop, and the sizes after it are not tried.
        Outcome outcome = playChecked(context, SessionKind::WellFormed, size);
        if (outcome.verdict != Verdict::Pass) {
            // The size is put in front because playChecked's own detail doesn't give the block
            // length it was called with.
            outcome.detail = "in blocks of " + std::to_string(size) + " frames: " + outcome.detail;
            return outcome;
        }
        // Only sizes that passed get here, so the final message lists what was really played: 8192
        // and 16384 read "8192, 16384".
        sizes += (sizes.empty() ? "" : ", ") + std::to_string(size);
    }
    return Outcome::pass(std::to_string(context.settings().sessions) + " sessions in blocks of each of " + sizes +
                         " frames, every output well-formed");
}

// Drives a SessionPlayer itself instead of calling playSession, because the watch on the records
// has to be switched on before the first block is played. The instance is declared ahead of the
// player, and so is destroyed after it.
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

// Plays each session twice and compares the outputs. Three ends are possible: alike passes,
// different with random numbers drawn is counted as skipped, and different without any drawn
// fails.
Outcome checkRepeatable(CheckContext& context) {
    // The comparison needs the validator's own heap, which fills new blocks with another byte in
    // each run. Without that, a value read before it was set could be the same both times and the
    // runs would agree.
    if (!allocation_watch::available()) {
        return Outcome::skip("the heap is not the validator's in this build: state never set would not show");
    }
    return forEachSession(
        context, SessionKind::WellFormed,
        [&](const PluginDescription& plugin, const Session& session, SessionTally& tally) {
            ModuleFile& module = context.module();
            // One plan serves both runs, so a difference can't come from where the blocks were
            // cut.
            const auto blocks = blockPlan(session.length, 0, session.seed);
            // Read before the first run, so that draws in either of the two count.
            const std::uint64_t drawsBefore = allocation_watch::randomDraws();
            const auto first = playSession(module, plugin, session, blocks).outputs;
            const auto second = playSession(module, plugin, session, blocks).outputs;
            // Equal outputs pass even if random numbers were drawn; the draws matter only as an
            // excuse for a difference.
            if (first == second) {
                ++tally.played;
                return Outcome::pass();
            }
            if (allocation_watch::randomDraws() != drawsBefore) {
                // The outcome is still a pass, so the sessions after this one are played too; the
                // tally alone remembers that this one proved nothing.
                ++tally.skipped; // it draws random numbers: runs may differ
                return Outcome::pass();
            }
            return Outcome::fail(whereIn(plugin, session) +
                                 ", played twice on fresh plugins: " + firstDifference(first, second) +
                                 ", and it drew no random numbers: uninitialised memory, or memory read after it "
                                 "was freed? (each run fills fresh heap blocks, and on Linux freed ones, with "
                                 "another byte)");
        },
        [](const SessionTally& tally) {
            // With 20 sessions of which 3 were excused, this says that 17 were alike and 3
            // differed.
            return std::to_string(tally.played) + " sessions alike when played twice" +
                   (tally.skipped > 0 ? "; " + std::to_string(tally.skipped) + " differed, but it draws random numbers"
                                      : "");
        });
}
