// The same output whatever the block lengths, and when a host skips the blocks
// of a sleeping plugin.
#include "tools/qvvalidate/checks/checks.h"
#include "tools/qvvalidate/checks/reference_runs.h"
#include "tools/qvvalidate/sessions/session_player.h"

// Each variant replays the same session at one fixed block length and returns its outputs, which
// againstReference compares with the reference run.
Outcome checkSameOutputAnySplit(CheckContext& context) {
    std::vector<Variant> variants;
    for (const std::int32_t length : {1, 7, 4096}) {
        // The length is captured by value, because the variant runs after this loop has ended.
        variants.push_back(
            {"blocks of " + std::to_string(length) + " against " + std::to_string(referenceBlock),
             [length](ModuleFile& module, const PluginDescription& plugin, const Session& session) {
                 return playSession(module, plugin, session, blockPlan(session.length, length, 0)).outputs;
             }});
    }
    return againstReference(context, variants, "alike in blocks of 1, 7, 64 and 4,096");
}

// Only the skipping is put to the test: the block length stays at referenceBlock, and the final
// true passed to playSession turns the skipping on.
Outcome checkSleepSkipsNothing(CheckContext& context) {
    const Variant skipping{
        "its blocks without events skipped while it asked to sleep",
        [](ModuleFile& module, const PluginDescription& plugin, const Session& session) {
            return playSession(module, plugin, session, blockPlan(session.length, referenceBlock, 0), true).outputs;
        }};
    return againstReference(context, {skipping}, "alike with a sleeping plugin's idle blocks skipped");
}
