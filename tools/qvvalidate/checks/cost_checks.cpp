// How long a plugin's blocks take, against the time a block has at 48 kHz.
#include <algorithm>
#include <array>
#include <cstdio>

#include "host/module_file.h"
#include "tools/qvvalidate/checks/checks.h"
#include "tools/qvvalidate/sessions/session_checks.h"
#include "tools/qvvalidate/sessions/session_player.h"

namespace {

constexpr double sampleRate = 48000;
// At 48 kHz this is 64 / 48000 s, about 1,333,333 ns a block, so the warning starts past about
// 133,333 ns.
constexpr std::int32_t costBlock = 64;
constexpr double warnShare = 0.10;  // of the block's time at 48 kHz
constexpr double growthFactor = 2;  // the last quarter's blocks against the first's
// Growth must pass both limits. From 100 to 450 ns is over twice but only 350 ns more, and passes;
// from 1000 to 2600 ns passes neither limit, and warns.
constexpr double growthFloor = 500; // ns: below it, the clock's own wobble

// Plays the same session three times for each plugin and judges the fastest round, since
// interruptions by the rest of the machine only add time. All plugins share one report, and a
// warning for one stays the verdict for the whole check.
Outcome timed(CheckContext& context, SessionKind kind, const char* what) {
    ModuleFile& module = context.module();
    if (module.plugins().empty()) {
        return Outcome::skip("no plugins documented: " + module.documentError());
    }
    const double budget = costBlock / sampleRate * 1e9; // ns
    std::string report;
    Verdict verdict = Verdict::Pass;
    for (const PluginDescription& plugin : module.plugins()) {
        const Session session = makeSession(plugin, sessionSeed(context.settings().seed, 0), kind, 0);
        const std::vector<std::int32_t> blocks = blockPlan(session.length, costBlock, 0);
        // Larger than a real timing, so the first round replaces it and fills the quarters too.
        double best = 1e300;
        std::array<double, 4> quarters{}; // of the best round, a block each
        for (int round = 0; round < 3; ++round) {
            context.step("timing " + session.describe() + " of \"" + plugin.id + "\", round " +
                         std::to_string(round + 1) + " of 3");
            // A new instance each round, so state left by one round cannot slow or speed the next.
            PluginInstance instance(module, plugin);
            SessionPlayer player(instance, session, blocks);
            // Timing has to be switched on before the session is played.
            player.timeProcessing();
            player.playToEnd();
            const double perBlock = player.processingNanoseconds() / static_cast<double>(blocks.size());
            if (perBlock < best) {
                best = perBlock;
                // Taken from the same round as the best time, so the first and last quarters
                // compare within one run.
                for (std::size_t q = 0; q < 4; ++q) {
                    // The divisor stays fractional: 10 blocks count as 2.5 a quarter.
                    quarters[q] = player.quarterNanoseconds()[q] / (static_cast<double>(blocks.size()) / 4);
                }
            }
        }
        // A very long plugin id is cut by snprintf at this size, along with the figures after it.
        char line[320];
        std::snprintf(line, sizeof line,
                      "\"%s\": %.0f ns a block of %d frames (%s), %.3f %% of its time at 48 kHz; %.0f ns in the "
                      "session's first quarter, %.0f ns in its last",
                      plugin.id.c_str(), best, costBlock, what, 100 * best / budget, quarters[0], quarters[3]);
        report += (report.empty() ? "" : "; ") + std::string(line);
        if (best > warnShare * budget) {
            verdict = Verdict::Warn;
            report += ": past " + std::to_string(static_cast<int>(warnShare * 100)) + " %";
        }
        // A cost that grows as the session goes on grows with every minute a host plays it.
        if (quarters[3] > growthFactor * quarters[0] && quarters[3] - quarters[0] > growthFloor) {
            verdict = Verdict::Warn;
            report += ": it grows as the session goes on";
        }
    }
    if (verdict == Verdict::Warn) {
        return Outcome::warn(report);
    }
    return Outcome::pass(report);
}

} // namespace

Outcome checkCostStandard(CheckContext& context) { return timed(context, SessionKind::WellFormed, "standard session"); }
Outcome checkCostWorstCase(CheckContext& context) {
    return timed(context, SessionKind::Dense, "many held notes, 64 events a block");
}
