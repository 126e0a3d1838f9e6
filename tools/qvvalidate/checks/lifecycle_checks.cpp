// The plugin's life: blocks before the host is attached, a second attach,
// release without a block, a thousand lives in a row, and the process as it
// was found after each step of one.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "module/identifier_values.h"
#include "module/plugin_interfaces.h"
#include "module/result_codes.h"
#include "tools/qvvalidate/watch/allocation_watch.h"
#include "tools/qvvalidate/checks/checks.h"
#include "tools/qvvalidate/checks/process_state.h"
#include "host/module_file.h"
#include "host/plugin_instance.h"
#include "tools/qvvalidate/sessions/session.h"
#include "tools/qvvalidate/sessions/session_player.h"
#include "host/plugin_host.h"

namespace {

// The first blocks of a session, 64 frames each.
void playRaw(PluginInstance& plugin, const Session& session, int blocks) {
    BlockEngine engine(plugin, session.events, session.events.size());
    // The block count alone decides how much is played, not the session's length: 16 blocks are
    // 1,024 frames and 64 blocks are 4,096.
    for (int block = 0; block < blocks; ++block) {
        engine.run(64);
    }
}

// Runs each on the module's plugins in turn and stops at the first outcome that is not a pass, a
// skip included. When all pass, the text returned is that of the last plugin.
Outcome withPlugins(CheckContext& context, bool needsFactory2,
                    const std::function<Outcome(ModuleFile&, const PluginDescription&)>& each) {
    ModuleFile& module = context.module();
    if (module.plugins().empty()) {
        return Outcome::skip("no plugins documented: " + module.documentError());
    }
    // Without createInstance2 a plugin cannot be had unattached or with a chosen attachment, so
    // checks that depend on this are skipped rather than failed.
    if (needsFactory2 && module.factory2() == nullptr) {
        return Outcome::skip("the factory has no createInstance2: plugins always come attached");
    }
    Outcome last;
    for (const PluginDescription& plugin : module.plugins()) {
        last = each(module, plugin);
        if (last.verdict != Verdict::Pass) {
            return last;
        }
    }
    return last;
}

} // namespace

Outcome checkProcessBeforeAttach(CheckContext& context) {
    return withPlugins(context, true, [&](ModuleFile& module, const PluginDescription& plugin) {
        // The seed comes from the run's settings and a fixed index, so a failure can be played
        // again with the same settings.
        const Session session = makeSession(plugin, sessionSeed(context.settings().seed, 0), SessionKind::WellFormed);
        PluginInstance unattached(module, plugin, Attachment::None);
        context.step("processBlock before attachHost");
        playRaw(unattached, session, 64);
        // Released by hand rather than left to the destructor, because the count that release
        // answers is what is checked: anything but 0 means the plugin still holds references to
        // itself.
        const std::int32_t left = unattached.releaseNow();
        if (left != 0) {
            return Outcome::fail("\"" + plugin.id + "\": the last release answered " + std::to_string(left));
        }
        return Outcome::pass("64 blocks with events before any host was attached");
    });
}

// The header lets a host decline IMpHostAux or IMpHostServices: a plugin
// plays on without them (without services it can send nothing).
Outcome checkDeclinedInterfaces(CheckContext& context) {
    return withPlugins(context, true, [&](ModuleFile& module, const PluginDescription& plugin) {
        const Session session = makeSession(plugin, sessionSeed(context.settings().seed, 0), SessionKind::WellFormed);
        // Each offer switches one of the two interfaces off, and the text beside it names the one
        // that is off. The two must be kept in step, as the text is all that a failure reports.
        const std::pair<HostOffer, const char*> hosts[] = {{{true, false}, "IMpHostAux"},
                                                           {{false, true}, "IMpHostServices"}};
        for (const auto& [offer, declined] : hosts) {
            context.step("a session with a host that declines " + std::string(declined));
            // Every offer gets a new instance, so what a plugin settled on with one host does not
            // carry over to the next.
            PluginInstance instance(module, plugin, Attachment::AtCreation, offer);
            SessionPlayer player(instance, session, blockPlan(session.length, 0, session.seed));
            player.playToEnd();
            // Only faults seen by the player count. The outputs are not compared with those under
            // a full host, since a plugin without services cannot send the same.
            if (player.firstFault()) {
                return Outcome::fail("\"" + plugin.id + "\", with a host that declines " + declined + ": " +
                                     player.firstFault()->describe());
            }
        }
        return Outcome::pass("a session with a host that declines IMpHostAux, and one that declines IMpHostServices");
    });
}

// Compares the host's reference count after one attachHost and after a second with the same host.
// How many references a plugin takes is its own affair, but the number must not grow: 2 and then 2
// passes, 2 and then 4 means that the second attach did not give back what the first took.
Outcome checkAttachTwice(CheckContext& context) {
    return withPlugins(context, true, [&](ModuleFile& module, const PluginDescription& plugin) {
        const Session session = makeSession(plugin, sessionSeed(context.settings().seed, 0), SessionKind::WellFormed);
        // Created unattached so that both attachHost calls are made here, with the count read
        // after each.
        PluginInstance instance(module, plugin, Attachment::None);
        PluginHost& host = instance.host();
        context.step("first attachHost");
        instance.view().attachHost(host.unknown());
        const int first = host.references;
        context.step("second attachHost");
        instance.view().attachHost(host.unknown());
        const int second = host.references;
        // Blocks are played after the second attach, so that a plugin that dropped a host it still
        // uses has the chance to show it.
        playRaw(instance, session, 16);
        // The plugin is released before either verdict, so both faults can be told from one run;
        // the host references are reported ahead of the last release.
        const std::int32_t left = instance.releaseNow();
        if (second != first) {
            return Outcome::fail("\"" + plugin.id + "\" held " + std::to_string(first) +
                                 " host reference(s) after one attach and " + std::to_string(second) + " after two");
        }
        if (left != 0) {
            return Outcome::fail("\"" + plugin.id + "\": the last release answered " + std::to_string(left));
        }
        return Outcome::pass(std::to_string(first) + " host reference(s) after one attach and after two");
    });
}

Outcome checkReleaseWithoutProcessing(CheckContext& context) {
    // Needs no createInstance2, because the plugin may come attached: what matters is that it is
    // released without having seen a block.
    return withPlugins(context, false, [&](ModuleFile& module, const PluginDescription& plugin) {
        context.step("create and release at once");
        PluginInstance created(module, plugin);
        const std::int32_t left = created.releaseNow();
        if (left != 0) {
            return Outcome::fail("\"" + plugin.id + "\": the last release answered " + std::to_string(left));
        }
        return Outcome::pass("released before any block");
    });
}

namespace {

// What the process holds once the first lives have settled it: each later
// life must give back what it took.
struct Holdings {
    // The three measures are taken together. One that cannot be had on this machine is passed over
    // by grownSince: blocks through allocation_watch::available(), threads when empty, handles
    // when negative.
    std::int64_t blocks = 0;
    std::optional<std::vector<ThreadInfo>> threads;
    int handles = -1;

    // Filled by position, so the order here must follow the order of the fields.
    static Holdings now() { return {allocation_watch::liveBlocks(), threadsNow(), openHandles()}; }
};

// "2 threads (named \"worker\")"
std::string threadsNamed(const std::vector<ThreadInfo>& threads) {
    std::string names;
    for (const ThreadInfo& thread : threads) {
        // A name is searched for with its quotes, so that "work" is not taken as listed because
        // "worker" is. Repeated names appear once and threads without a name count only in the
        // total.
        if (!thread.name.empty() && names.find("\"" + thread.name + "\"") == std::string::npos) {
            names += (names.empty() ? "" : ", ") + ("\"" + thread.name + "\"");
        }
    }
    return std::to_string(threads.size()) + (threads.size() == 1 ? " thread" : " threads") +
           (names.empty() ? "" : " (named " + names + ")");
}

// Empty when every life gave back what it took, else what grew: threads and
// files first, whose leak also holds memory.
std::string grownSince(const Holdings& settled, int lives) {
    // Takes a second reading and compares it with the settled one. The first measure that grew
    // beyond the allowance is returned alone, as one cause often moves several.
    const Holdings now = Holdings::now();
    // A tenth of the cycles, rounded down: 20 for 200 lives and 90 for 900. A leak of one item a
    // life gives 200 or 900 and stands well above it.
    const std::int64_t allowed = lives / 10; // a cache that fills now and then
    // A comparison needs both readings; if either could not be made, threads are left out and the
    // other measures still decide.
    if (settled.threads && now.threads) {
        const std::vector<ThreadInfo> started = startedSince(*settled.threads, *now.threads);
        if (static_cast<std::int64_t>(started.size()) > allowed) {
            return threadsNamed(started) + " more running after " + std::to_string(lives) +
                   " further cycles: each life starts a thread that its release never joins";
        }
    }
    if (settled.handles >= 0 && now.handles >= 0 && now.handles - settled.handles > allowed) {
        return std::to_string(now.handles - settled.handles) + " more files or handles open after " +
               std::to_string(lives) + " further cycles: each life leaves one open";
    }
    if (allocation_watch::available() && now.blocks - settled.blocks > allowed) {
        return std::to_string(now.blocks - settled.blocks) + " more blocks of memory held after " +
               std::to_string(lives) + " further cycles: each life leaks";
    }
    return {};
}

} // namespace

// Creates, plays and releases each plugin up to 1,000 times. The first 100 lives let caches and
// shared state fill, a reading is taken, and growth is judged over the lives after it.
Outcome checkThousandCycles(CheckContext& context) {
    return withPlugins(context, false, [&](ModuleFile& module, const PluginDescription& plugin) {
        const Session session = makeSession(plugin, sessionSeed(context.settings().seed, 0), SessionKind::WellFormed);
        const std::vector<std::int32_t> blocks(8, 64);
        // Bounded by time too, past the cycles that growth is measured over:
        // a slow creation or a loaded machine must not run into the check's
        // time limit, and what grows a cycle shows over a few hundred.
        constexpr int mostCycles = 1000, settling = 100, fewestCycles = 3 * settling;
        constexpr auto budget = std::chrono::seconds(4);
        const auto started = std::chrono::steady_clock::now();
        Holdings settled;
        int cycles = 0;
        for (int cycle = 1; cycle <= mostCycles; ++cycle) {
            // Time is looked at from cycle 301 on, so at least 300 cycles are completed and at
            // least 200 of them lie after the settled reading, however slow the machine is.
            if (cycle > fewestCycles && std::chrono::steady_clock::now() - started > budget) {
                break;
            }
            // Set after the time check, so that a cycle the budget cut off is not counted among
            // those played.
            cycles = cycle;
            context.step("creating, playing 8 blocks to and releasing \"" + plugin.id + "\", cycle " +
                         std::to_string(cycle) + " of at most 1,000");
            {
                // The inner scope ends the lives of the player and the instance before
                // Holdings::now() is read; otherwise their own memory would be part of the settled
                // reading.
                PluginInstance instance(module, plugin);
                SessionPlayer player(instance, session, blocks);
                player.playToEnd();
                const std::int32_t left = instance.releaseNow();
                if (left != 0) {
                    return Outcome::fail("cycle " + std::to_string(cycle) + ": the last release answered " +
                                         std::to_string(left));
                }
            }
            // Read once, after cycle 100 has been released. The time limit cannot come before it,
            // so settled holds a real reading whenever the loop ends normally.
            if (cycle == settling) {
                settled = Holdings::now();
            }
        }
        // Only the lives after the reading count: 900 when all 1,000 cycles ran, 200 when time ran
        // out at the earliest point.
        if (const std::string grown = grownSince(settled, cycles - settling); !grown.empty()) {
            return Outcome::fail("\"" + plugin.id + "\": " + grown);
        }
        return Outcome::pass(std::to_string(cycles) + " cycles, every plugin gone at its last release, " +
                             (allocation_watch::available() ? "memory, " : "") + "threads and files flat");
    });
}

// What a module shares with the host's process is the host's: a plugin that
// leaves flush-to-zero on or sets a locale of its own changes how the host
// and every other plugin compute, print and read numbers.
Outcome checkProcessState(CheckContext& context) {
    // Must be read before context.module() is called, since that call is the load being checked.
    // Every later state is compared with this one, not with the step before.
    const ProcessState found = ProcessState::now();
    std::string changed;
    // Keeps only the first change, with the step after which it showed, because the state would
    // differ from found at every later step too. Answers whether nothing has changed so far.
    const auto after = [&](const std::string& step) {
        if (changed.empty()) {
            if (const std::string said = changes(found, ProcessState::now()); !said.empty()) {
                changed = step + ": " + said;
            }
        }
        return changed.empty();
    };
    context.step("loading the module");
    ModuleFile& module = context.module();
    if (!after("loading the module")) {
        return Outcome::fail(changed);
    }
    // The module parameter stays unnamed because the reference taken at the load is used. changed
    // is shared by all plugins, but withPlugins stops at the first failure, so each plugin starts
    // with it empty.
    return withPlugins(context, false, [&](ModuleFile&, const PluginDescription& plugin) {
        const Session session = makeSession(plugin, sessionSeed(context.settings().seed, 0), SessionKind::WellFormed);
        context.step("creating \"" + plugin.id + "\"");
        PluginInstance instance(module, plugin);
        // Blocks are played only while the state is as found. Once creation has changed it, they
        // could add nothing to the report.
        if (after("creating \"" + plugin.id + "\"")) {
            context.step(session.describe() + " in blocks of 64");
            SessionPlayer player(instance, session, blockPlan(session.length, 64, session.seed));
            player.playToEnd();
            after("\"" + plugin.id + "\"'s processBlock");
        }
        context.step("releasing \"" + plugin.id + "\"");
        // Released explicitly so that the state can be read after the plugin is gone but before
        // the outcome is made.
        instance.releaseNow();
        after("releasing \"" + plugin.id + "\"");
        return changed.empty() ? Outcome::pass("the floating-point mode, locale, signal handlers and working "
                                               "directory as they were after the load, creation, blocks and release")
                               : Outcome::fail(changed);
    });
}

// A host takes outputs inside processBlock alone, where they have a frame.
Outcome checkOutputsOutsideBlocks(CheckContext& context) {
    return withPlugins(context, false, [&](ModuleFile& module, const PluginDescription& plugin) {
        const Session session = makeSession(plugin, sessionSeed(context.settings().seed, 0), SessionKind::WellFormed);
        // With createInstance2 the host is attached after creation, so both steps are covered;
        // otherwise the plugin is created with its host and the report names creation alone.
        const bool canAttachLater = module.factory2() != nullptr;
        context.step(canAttachLater ? "creating \"" + plugin.id + "\" and attaching the host after"
                                    : "creating \"" + plugin.id + "\" with the host");
        PluginInstance instance(module, plugin, canAttachLater ? Attachment::AfterCreation : Attachment::AtCreation);
        PluginHost& host = instance.host();
        std::string when;
        // outsideBlocks is a running count, so the first phase that finds it above zero is the one
        // to name. Later calls leave when as it is, though the count reported includes outputs
        // sent afterwards.
        const auto note = [&](const char* phase) {
            if (host.outsideBlocks > 0 && when.empty()) {
                when = phase;
            }
        };
        note(canAttachLater ? "creation or attachHost" : "creation");
        context.step("prepare");
        instance.prepare();
        note("prepare");
        context.step("16 blocks of " + session.describe());
        // Blocks are played so that the release that follows is that of a plugin that has been at
        // work, perhaps with outputs still waiting to be sent.
        playRaw(instance, session, 16);
        context.step("release");
        const std::int32_t left = instance.releaseNow();
        // The host belongs to the instance and can still be read after releaseNow, which lets
        // outputs sent while the plugin goes away be counted.
        note("the last release");
        if (!when.empty()) {
            return Outcome::fail("\"" + plugin.id + "\" sent " + std::to_string(host.outsideBlocks) +
                                 " output(s) outside processBlock, the first during " + when +
                                 ": a host has no frame for them");
        }
        if (left != 0) {
            return Outcome::fail("\"" + plugin.id + "\": the last release answered " + std::to_string(left));
        }
        return Outcome::pass("no output during creation, attach, prepare or release");
    });
}
