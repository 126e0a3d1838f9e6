// Instances that share nothing: interleaved, at once on several threads,
// and on another thread.
#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include "tools/qvvalidate/small_stack_thread.h"

#include "tools/qvvalidate/checks/checks.h"
#include "tools/qvvalidate/checks/process_state.h"
#include "tools/qvvalidate/checks/reference_runs.h"
#include "tools/qvvalidate/checks/static_storage.h"
#include "tools/qvvalidate/sessions/session_player.h"
#include "tools/qvvalidate/sessions/session_checks.h"

// Plays plugin instances under conditions that expose shared or thread-bound state, and compares
// their output with that of undisturbed runs. The first check takes two sessions, records each
// alone, then steps two live instances in turn, block by block. Plugins that do not repeat their
// own output cannot be judged this way and are counted as skipped. The second check hands
// againstReference a variant that creates the plugin on one thread and plays it on another.
Outcome checkInstancesIndependent(CheckContext& context) {
    return forEachSession(
        context, SessionKind::WellFormed,
        [&](const PluginDescription& plugin, const Session& session, SessionTally& tally) {
            ModuleFile& module = context.module();
            // Of the same parity: the same kind of enum changes.
            const Session other =
                makeSession(plugin, session.seed ^ 0x9E3779B97F4A7C15ull, SessionKind::WellFormed, session.index + 2);
            // Both plans use the reference block length, so the way the sessions are cut into
            // blocks is the same alone and interleaved and cannot cause a difference.
            const auto blocksA = blockPlan(session.length, referenceBlock, 0);
            const auto blocksB = blockPlan(other.length, referenceBlock, 0);
            const auto aloneA = playSession(module, plugin, session, blocksA).outputs;
            const auto aloneB = playSession(module, plugin, other, blocksB).outputs;
            // Each session is played alone a second time first. If a plugin differs from itself
            // with no neighbour present, a later difference would prove nothing, so the pair is
            // skipped and passes.
            if (aloneA != playSession(module, plugin, session, blocksA).outputs ||
                aloneB != playSession(module, plugin, other, blocksB).outputs) {
                ++tally.skipped;
                return Outcome::pass();
            }
            ++tally.played;
            // Both instances exist before either plays a block, so state shared between them is
            // already in place when the first step runs.
            PluginInstance a(module, plugin), b(module, plugin);
            SessionPlayer playerA(a, session, blocksA), playerB(b, other, blocksB);
            // One block each in turn, A first. With three blocks for A and five for B the order is
            // A B A B A B B B: the longer session ends with its neighbour idle but still alive.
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
            // Runs only once a difference is found. A plugin that varies now and then may have
            // matched itself by chance above, so both sessions must hold to their outputs alone
            // before the difference is blamed on sharing.
            if (!staysAlike(module, plugin, session, blocksA, aloneA) ||
                !staysAlike(module, plugin, other, blocksB, aloneB)) {
                // Takes back the count made before the interleaved run, so that a pair is either
                // played or skipped in the summary and not both.
                --tally.played;
                ++tally.skipped;
                return Outcome::pass();
            }
            // When both sessions differ, the first one's difference is the one reported.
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

// The header promises that instances share nothing, and hosts process
// several at once, each on a thread of its own: four instances, each its own
// session, side by side, each against what it gives alone.
namespace {

// Threads that take their blocks in rounds: none begins its next block
// before every one still playing has finished its last. The waits spin and
// yield rather than sleep: a block is microseconds, a wake-up under wine
// costs more than a whole session (and std::barrier's never come there).
class Rounds {
public:
    explicit Rounds(std::size_t players) : state(std::uint64_t{players} << 32) {}

    void finishRound() {
        const std::uint64_t begun = round.load(std::memory_order_acquire);
        std::uint64_t now = state.load();
        bool last = false;
        do {
            last = arrived(now) + 1 == playing(now);
        } while (!state.compare_exchange_weak(now, last ? pack(playing(now), 0) : now + 1));
        if (last) {
            round.fetch_add(1, std::memory_order_release);
            return;
        }
        while (round.load(std::memory_order_acquire) == begun) {
            std::this_thread::yield();
        }
    }

    // The thread has played its last block: the others no longer wait for it.
    void leave() {
        std::uint64_t now = state.load();
        bool completes = false;
        do {
            completes = playing(now) > 1 && arrived(now) == playing(now) - 1;
        } while (!state.compare_exchange_weak(now, pack(playing(now) - 1, completes ? 0 : arrived(now))));
        if (completes) {
            round.fetch_add(1, std::memory_order_release);
        }
    }

private:
    static std::uint64_t pack(std::uint64_t playing, std::uint64_t arrived) { return playing << 32 | arrived; }
    static std::uint64_t playing(std::uint64_t state) { return state >> 32; }
    static std::uint64_t arrived(std::uint64_t state) { return state & 0xFFFFFFFFu; }

    std::atomic<std::uint64_t> state; // players still playing, and how many finished this round
    std::atomic<std::uint64_t> round{0};
};

// The sessions played at once, each by an instance on a thread of its own;
// what the module's own data shows written is empty for a module with threads
// of its own.
struct Together {
    std::vector<std::vector<RenderedOutput>> outputs;
    std::string written;
};

Together playTogether(ModuleFile& module, const PluginDescription& plugin, const std::vector<Session>& sessions) {
    const std::optional<std::vector<ThreadInfo>> threadsBefore = threadsNow();
    std::vector<std::unique_ptr<PluginInstance>> instances;
    std::vector<std::unique_ptr<SessionPlayer>> players;
    for (const Session& each : sessions) {
        instances.push_back(std::make_unique<PluginInstance>(module, plugin));
        players.push_back(
            std::make_unique<SessionPlayer>(*instances.back(), each, blockPlan(each.length, referenceBlock, 0)));
    }
    // A module with threads of its own (started with its instances) is
    // left to the outputs, its instances free-running: the threads
    // library linked into a Windows file keeps its bookkeeping in the
    // module's data too, and a block that waits for its own thread
    // would hold every other instance's round.
    const std::optional<std::vector<ThreadInfo>> threadsAfter = threadsNow();
    const bool ownThreads = !threadsBefore || !threadsAfter || !startedSince(*threadsBefore, *threadsAfter).empty();
    // Else in lockstep, a block each and then all wait, so that the
    // blocks meet however few cores the machine has; what the blocks
    // write to the module's own data is compared too, since two
    // instances meeting inside one call is left to the machine.
    const StaticStorage storage(module.code());
    const std::vector<std::uint8_t> before = storage.copy();
    Rounds rounds(players.size());
    std::vector<std::thread> threads;
    for (auto& player : players) {
        threads.emplace_back([&player, &rounds, ownThreads] {
            while (!player->done()) {
                player->step();
                if (!ownThreads) {
                    rounds.finishRound();
                }
            }
            rounds.leave();
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const std::string written = storage.change(before, storage.copy());
    Together together;
    for (const auto& player : players) {
        together.outputs.push_back(player->outputs());
    }
    if (!ownThreads) {
        together.written = written;
    }
    return together;
}

} // namespace

Outcome checkInstancesConcurrent(CheckContext& context) {
    constexpr int atOnce = 4;
    return forEachSession(
        context, SessionKind::WellFormed,
        [&](const PluginDescription& plugin, const Session& session, SessionTally& tally) {
            ModuleFile& module = context.module();
            std::vector<Session> sessions{session};
            for (int k = 1; k < atOnce; ++k) {
                sessions.push_back(makeSession(plugin, session.seed ^ (0x9E3779B97F4A7C15ull * k),
                                               SessionKind::WellFormed, session.index + 2 * k));
            }
            std::vector<std::vector<RenderedOutput>> alone;
            for (const Session& each : sessions) {
                const auto blocks = blockPlan(each.length, referenceBlock, 0);
                alone.push_back(playSession(module, plugin, each, blocks).outputs);
                if (alone.back() != playSession(module, plugin, each, blocks).outputs) {
                    ++tally.skipped; // it draws random numbers: no reference to hold it to
                    return Outcome::pass();
                }
            }
            context.step(whereIn(plugin, session) + " and 3 more, on 4 threads at once");
            const Together together = playTogether(module, plugin, sessions);
            ++tally.played;
            for (std::size_t k = 0; k < sessions.size(); ++k) {
                if (const std::string difference = firstDifference(alone[k], together.outputs[k]);
                    !difference.empty()) {
                    return Outcome::fail(whereIn(plugin, sessions[k]) +
                                         ", beside 3 other instances on threads of their own: " + difference);
                }
            }
            if (!together.written.empty()) {
                return Outcome::fail(whereIn(plugin, session) +
                                     " and 3 more at once: processBlock wrote the module's static storage, which "
                                     "every instance shares (" +
                                     together.written + ")");
            }
            return Outcome::pass();
        },
        [](const SessionTally& tally) {
            return std::to_string(tally.played) + " sessions alike beside 3 other instances on threads of their own" +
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
