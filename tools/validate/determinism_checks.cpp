// The same output whatever the blocks, and instances that share nothing.
#include <functional>
#include <thread>

#include "tools/validate/checks.h"
#include "tools/validate/module_under_test.h"
#include "tools/validate/output_check.h"
#include "tools/validate/session_checks.h"
#include "tools/validate/session_player.h"

namespace {

std::string shown(const PlayedOutput& output) {
    return "frame " + std::to_string(output.frame) + " pin " + std::to_string(output.pinId) + " [" + hex(output.bytes) + "]";
}

// Where two streams first differ, or empty.
std::string firstDifference(const std::vector<PlayedOutput>& expected, const std::vector<PlayedOutput>& seen) {
    // Runs to the longer length, so a stream that is merely cut short or too long is also
    // reported. With 3 outputs expected and 2 seen, both alike, i = 2 gives "output 2 missing".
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
    // Callers take the empty string to mean that the streams are alike.
    return {};
}

// Frames per block in the reference run. The summary in checkSameOutputAnySplit spells out 64 in
// its text, so the two must change together.
constexpr std::int32_t reference = 64;

// Two runs alike may be chance for a plugin that draws few random numbers:
// before a difference is called a fault, more runs alone must all agree.
bool staysAlike(ModuleUnderTest& module, const PluginDescription& plugin, const Session& session,
                const std::vector<std::int32_t>& blocks, const std::vector<PlayedOutput>& first) {
    // A plugin that picks one of two outputs at random repeats itself in two runs half the time;
    // that eight more runs all match the first has a chance of 1 in 256.
    constexpr int moreRuns = 8;
    for (int run = 0; run < moreRuns; ++run) {
        if (playSession(module, plugin, session, blocks).outputs != first) {
            return false;
        }
    }
    return true;
}

// A run of another kind, compared with the reference run in blocks of 64.
struct Variant {
    std::string how; // "blocks of 1 against 64"
    // Plays one session in the variant's way and returns its outputs, which are held against those
    // of the reference run.
    std::function<std::vector<PlayedOutput>(ModuleUnderTest&, const PluginDescription&, const Session&)> play;
};

// Each session played the reference way and each variant's way: a
// difference fails, unless more runs show the plugin is not deterministic.
Outcome againstReference(CheckContext& context, const std::vector<Variant>& variants, const std::string& alike) {
    // For each session the reference is played twice to see whether it repeats, then each variant
    // once. A session ends as played when every variant matched, as skipped when the plugin proved
    // random, or as a failure at the first variant that differs.
    return forEachSession(
        context, SessionKind::WellFormed,
        [&](const PluginDescription& plugin, const Session& session, SessionTally& tally) {
            ModuleUnderTest& module = context.module();
            const auto blocks = blockPlan(session.length, reference, 0);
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
                // These extra runs are spent only once a difference has turned up. One run unlike
                // the first is enough to put the difference down to chance, and the session then
                // counts as skipped even if earlier variants matched.
                if (!staysAlike(module, plugin, session, blocks, first)) {
                    ++tally.skipped;
                    return Outcome::pass();
                }
                return Outcome::fail(whereIn(plugin, session) + ", " + variant.how + ": " + difference);
            }
            // Reached only when no variant differed, so played and skipped never count the same
            // session twice.
            ++tally.played;
            return Outcome::pass();
        },
        [&](const SessionTally& tally) {
            // With 10 played and 2 skipped the summary starts "10 sessions alike" and ends "; 2
            // non-deterministic, skipped"; the second part is left out when nothing was skipped.
            return std::to_string(tally.played) + " sessions " + alike +
                   (tally.skipped > 0 ? "; " + std::to_string(tally.skipped) + " non-deterministic, skipped" : "");
        });
}

} // namespace

// Builds one variant per block length. 1 and 7 do not line up with the reference's 64-frame
// blocks, apart from 1 dividing it, while 4,096 spans 64 of them, so events fall at other offsets
// within a block.
Outcome checkSameOutputAnySplit(CheckContext& context) {
    std::vector<Variant> variants;
    for (const std::int32_t length : {1, 7, 4096}) {
        // The lambda takes length by value because it is called after this loop has ended.
        variants.push_back({"blocks of " + std::to_string(length) + " against " + std::to_string(reference),
                            [length](ModuleUnderTest& module, const PluginDescription& plugin, const Session& session) {
                                return playSession(module, plugin, session, blockPlan(session.length, length, 0)).outputs;
                            }});
    }
    return againstReference(context, variants, "alike in blocks of 1, 7, 64 and 4,096");
}


// Plays two different sessions alone, then again on two instances of the same plugin that live at
// once and take turns block by block. State shared between instances shows up as a difference from
// the run alone.
Outcome checkInstancesIndependent(CheckContext& context) {
    return forEachSession(
        context, SessionKind::WellFormed,
        [&](const PluginDescription& plugin, const Session& session, SessionTally& tally) {
            ModuleUnderTest& module = context.module();
            // Of the same parity: the same kind of enum changes.
            const Session other = makeSession(plugin, session.seed ^ 0x9E3779B97F4A7C15ull, SessionKind::WellFormed,
                                              session.index + 2);
            // Each session has a block plan of its own, since their lengths need not be equal.
            const auto blocksA = blockPlan(session.length, reference, 0);
            const auto blocksB = blockPlan(other.length, reference, 0);
            const auto aloneA = playSession(module, plugin, session, blocksA).outputs;
            const auto aloneB = playSession(module, plugin, other, blocksB).outputs;
            // Both sessions must repeat when played alone; if either does not, the pair has no
            // fixed output to compare with.
            if (aloneA != playSession(module, plugin, session, blocksA).outputs ||
                aloneB != playSession(module, plugin, other, blocksB).outputs) {
                ++tally.skipped;
                return Outcome::pass();
            }
            // Counted ahead of the comparison, and taken back below if the plugin turns out to be
            // random after all.
            ++tally.played;
            // Both instances exist before either plays. They are declared before their players, so
            // they are also destroyed after them.
            PluginUnderTest a(module, plugin), b(module, plugin);
            SessionPlayer playerA(a, session, blocksA), playerB(b, other, blocksB);
            // One step each in turn: A, B, A, B. When one session is shorter, the other goes on
            // alone to its end, with the finished instance still alive.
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
            // Both sessions are tried again even if only one differed, at a cost of up to 16 runs;
            // the first unlike run ends the search.
            if (!staysAlike(module, plugin, session, blocksA, aloneA) || !staysAlike(module, plugin, other, blocksB, aloneB)) {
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

// The variant keeps the reference's 64-frame blocks and differs only in the last argument to
// playSession, so a difference in output comes from the skipping and not from the block length.
Outcome checkSleepSkipsNothing(CheckContext& context) {
    const Variant skipping{"its blocks without events skipped while it asked to sleep",
                           [](ModuleUnderTest& module, const PluginDescription& plugin, const Session& session) {
                               return playSession(module, plugin, session, blockPlan(session.length, reference, 0), true)
                                   .outputs;
                           }};
    return againstReference(context, {skipping}, "alike with a sleeping plugin's idle blocks skipped");
}

// Hosts create plugins on one thread and process them on another.
Outcome checkOtherThread(CheckContext& context) {
    const Variant elsewhere{"created on one thread and processed on another",
                            [](ModuleUnderTest& module, const PluginDescription& plugin, const Session& session) {
                                // Created here, on the calling thread, and destroyed here too when
                                // the lambda returns; only playToEnd runs on the other thread.
                                PluginUnderTest instance(module, plugin);
                                SessionPlayer player(instance, session, blockPlan(session.length, reference, 0));
                                std::thread audio([&] { player.playToEnd(); });
                                // The join has to come before outputs() is read: it makes the
                                // other thread's writes visible here, and destroying a thread that
                                // is still joinable would end the program.
                                audio.join();
                                return player.outputs();
                            }};
    return againstReference(context, {elsewhere},
                            "alike when processed on another thread than the one that created the plugin");
}
