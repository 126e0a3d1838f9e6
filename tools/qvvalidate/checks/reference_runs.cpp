/*
 * Plays sessions in a fixed reference way and in other ways, and compares the rendered output
 * streams one entry at a time. The reference is played twice first, and the two runs must be equal
 * before they serve as a yardstick. A variant that differs leads to yet more runs, and the session
 * fails only if those stay alike. Sessions that do not repeat are counted as skipped and do not
 * fail the check.
 */
#include "tools/qvvalidate/checks/reference_runs.h"

#include "tools/qvvalidate/sessions/output_check.h"
#include "tools/qvvalidate/sessions/session_checks.h"
#include "tools/qvvalidate/sessions/session_player.h"

namespace {

std::string shown(const RenderedOutput& output) {
    return "frame " + std::to_string(output.sample) + " pin " + std::to_string(output.pinId) + " [" +
           hex(output.bytes) + "]";
}

} // namespace

// Walks to the longer stream's length, so a stream that merely stops early still counts as
// different. The length tests come before the comparison because they keep both indexes in range:
// with 3 expected and 2 equal outputs seen, index 2 gives "output 2 missing".
std::string firstDifference(const std::vector<RenderedOutput>& expected, const std::vector<RenderedOutput>& seen) {
    for (std::size_t i = 0; i < std::max(expected.size(), seen.size()); ++i) {
        if (i >= seen.size()) {
            return "output " + std::to_string(i) + " missing: expected " + shown(expected[i]);
        }
        if (i >= expected.size()) {
            return "output " + std::to_string(i) + " extra: " + shown(seen[i]);
        }
        if (!(expected[i] == seen[i])) {
            return "output " + std::to_string(i) + " is " + shown(seen[i]) + ", expected " + shown(expected[i]);
        }
    }
    return {};
}

// Each session played the reference way and each variant's way: a
// difference fails, unless more runs show the plugin is not deterministic.
Outcome againstReference(CheckContext& context, const std::vector<Variant>& variants, const std::string& alike) {
    return forEachSession(
        context, SessionKind::WellFormed,
        [&](const PluginDescription& plugin, const Session& session, SessionTally& tally) {
            ModuleFile& module = context.module();
            const auto blocks = blockPlan(session.length, referenceBlock, 0);
            const auto first = playSession(module, plugin, session, blocks).outputs;
            if (first != playSession(module, plugin, session, blocks).outputs) {
                ++tally.skipped; // draws random numbers: nothing to compare
                return Outcome::pass();
            }
            for (const Variant& variant : variants) {
                const std::string difference = firstDifference(first, variant.play(module, plugin, session));
                if (difference.empty()) {
                    continue;
                }
                // Two equal runs do not prove a plugin deterministic, so the reference is tried
                // again before the variant gets the blame.
                if (!staysAlike(module, plugin, session, blocks, first)) {
                    ++tally.skipped;
                    return Outcome::pass();
                }
                return Outcome::fail(whereIn(plugin, session) + ", " + variant.how + ": " + difference);
            }
            // Reached only when no variant differed, so skipped sessions are not in this count.
            ++tally.played;
            return Outcome::pass();
        },
        [&](const SessionTally& tally) {
            return std::to_string(tally.played) + " sessions " + alike +
                   (tally.skipped > 0 ? "; " + std::to_string(tally.skipped) + " non-deterministic, skipped" : "");
        });
}
