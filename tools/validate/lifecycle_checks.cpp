// The plugin's life: blocks before the host is attached, a second attach,
// release without a block, and a thousand lives in a row.
#include <functional>

#include "module/identifier_values.h"
#include "module/plugin_interfaces.h"
#include "module/result_codes.h"
#include "tools/validate/allocation_watch.h"
#include "tools/validate/checks.h"
#include "tools/validate/module_under_test.h"
#include "tools/validate/plugin_under_test.h"
#include "tools/validate/session.h"
#include "tools/validate/session_player.h"
#include "tools/validate/validator_host.h"

namespace {

// A plugin made without a host (createInstance2), as its IMpPlugin2 view.
gmpi::IMpPlugin2* createUnattached(ModuleUnderTest& module, const PluginDescription& plugin) {
    const std::u16string id = utf16(plugin.id);
    void* object = nullptr;
    if (module.factory2()->createInstance2(id.c_str(), 0, &object) != gmpi::MP_OK || object == nullptr) {
        throw CheckFailure("createInstance2(\"" + plugin.id + "\", 0) failed");
    }
    auto* unknown = static_cast<gmpi::IMpUnknown*>(object);
    void* view = nullptr;
    const std::int32_t result = unknown->queryInterface(&gmpi::MP_IID_PLUGIN2, &view);
    // The view holds its own reference, so the first one is dropped whether or not the query
    // succeeded. The view is then the only reference left to the caller, which is why the checks
    // expect its release to answer 0.
    unknown->release();
    if (result != gmpi::MP_OK || view == nullptr) {
        throw CheckFailure("\"" + plugin.id + "\" does not answer IMpPlugin2");
    }
    return static_cast<gmpi::IMpPlugin2*>(view);
}

// The first blocks of a session, 64 frames each, on a bare view.
void playRaw(gmpi::IMpPlugin2& plugin, const Session& session, int blocks) {
    std::vector<HostEvent> records;
    std::size_t next = 0;
    for (int block = 0; block < blocks; ++block) {
        // The third argument is the block's first frame: block 3 starts at frame 192 and covers
        // 192 to 255.
        plugin.processBlock(64, blockRecords(session, next, block * 64, 64, records));
    }
}

// Runs one check on each plugin in turn and stops at the first outcome that is not a pass: if the
// second of three fails, the third is not tried. When all pass, the text reported is that of the
// last plugin. A module without readable plugins is skipped, not failed.
Outcome withPlugins(CheckContext& context, bool needsFactory2,
                    const std::function<Outcome(ModuleUnderTest&, const PluginDescription&)>& each) {
    ModuleUnderTest& module = context.module();
    if (module.plugins().empty()) {
        return Outcome::skip("no plugins documented: " + module.documentError());
    }
    // Only checks that go through createUnattached need this interface; it calls factory2()
    // without testing for null.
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

// Plays 64 blocks of 64 frames, 4,096 in all, on a plugin that has had no attachHost call, then
// expects the release of its only reference to answer 0.
Outcome checkProcessBeforeAttach(CheckContext& context) {
    return withPlugins(context, true, [&](ModuleUnderTest& module, const PluginDescription& plugin) {
        const Session session = makeSession(plugin, sessionSeed(context.settings().seed, 0), SessionKind::WellFormed);
        gmpi::IMpPlugin2* view = createUnattached(module, plugin);
        context.step("processBlock before attachHost");
        playRaw(*view, session, 64);
        const std::int32_t left = view->release();
        if (left != 0) {
            return Outcome::fail("\"" + plugin.id + "\": the last release answered " + std::to_string(left));
        }
        return Outcome::pass("64 blocks with events before any host was attached");
    });
}

// Compares the host's reference count after the first attach with that after the second, so a
// plugin that takes a new reference without giving back the old one is found.
Outcome checkAttachTwice(CheckContext& context) {
    return withPlugins(context, true, [&](ModuleUnderTest& module, const PluginDescription& plugin) {
        const Session session = makeSession(plugin, sessionSeed(context.settings().seed, 0), SessionKind::WellFormed);
        ValidatorHost host;
        gmpi::IMpPlugin2* view = createUnattached(module, plugin);
        context.step("first attachHost");
        view->attachHost(host.unknown());
        const int first = host.references;
        context.step("second attachHost");
        view->attachHost(host.unknown());
        const int second = host.references;
        playRaw(*view, session, 16);
        // Released before the verdicts below, so that no return leaves the plugin alive after the
        // host, a local object, is gone.
        const std::int32_t left = view->release();
        // The counts are compared with each other and not with a fixed number: 2 and 2 passes, 1
        // and 2 fails.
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

// Needs no createInstance2, because PluginUnderTest makes the plugin. No block is played between
// creation and release.
Outcome checkReleaseWithoutProcessing(CheckContext& context) {
    return withPlugins(context, false, [&](ModuleUnderTest& module, const PluginDescription& plugin) {
        context.step("create and release at once");
        PluginUnderTest created(module, plugin);
        const std::int32_t left = created.releaseNow();
        if (left != 0) {
            return Outcome::fail("\"" + plugin.id + "\": the last release answered " + std::to_string(left));
        }
        return Outcome::pass("released before any block");
    });
}

// Creates, plays and releases the same plugin 1,000 times with the same session, 8 blocks of 64
// frames each time. Every last release must answer 0, and the memory held must not keep growing.
Outcome checkThousandCycles(CheckContext& context) {
    return withPlugins(context, false, [&](ModuleUnderTest& module, const PluginDescription& plugin) {
        const Session session = makeSession(plugin, sessionSeed(context.settings().seed, 0), SessionKind::WellFormed);
        const std::vector<std::int32_t> blocks(8, 64);
        // Memory taken once in the first 100 cycles, such as tables filled at first use, is part
        // of the base and not counted as growth.
        constexpr int cycles = 1000, settled = 100;
        std::int64_t atSettled = 0;
        for (int cycle = 1; cycle <= cycles; ++cycle) {
            {
                // The inner scope destroys the player and the instance before live blocks are
                // counted, so their own memory does not enter the figure.
                PluginUnderTest instance(module, plugin);
                SessionPlayer player(instance, session, blocks);
                player.playToEnd();
                const std::int32_t left = instance.releaseNow();
                if (left != 0) {
                    return Outcome::fail("cycle " + std::to_string(cycle) + ": the last release answered " +
                                         std::to_string(left));
                }
            }
            if (cycle == settled) {
                atSettled = allocation_watch::liveBlocks();
            }
        }
        // Without the watch there are no figures to judge, so the pass rests on the release counts
        // alone.
        if (!allocation_watch::available()) {
            return Outcome::pass("1,000 cycles, every plugin gone at its last release; memory not watched in this build");
        }
        const std::int64_t grown = allocation_watch::liveBlocks() - atSettled;
        // The limit is (1000 - 100) / 10 = 90 blocks: 90 more still pass and 91 fail. One block
        // lost in each life would give 900.
        if (grown > (cycles - settled) / 10) {
            return Outcome::fail("\"" + plugin.id + "\": " + std::to_string(grown) + " more blocks of memory held after " +
                                 std::to_string(cycles - settled) + " further cycles: each life leaks");
        }
        return Outcome::pass("1,000 cycles, every plugin gone at its last release, memory flat");
    });
}
