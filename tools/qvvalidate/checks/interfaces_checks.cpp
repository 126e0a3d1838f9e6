// The plugin's interfaces: every view one object, references that balance.
#include <utility>
#include <vector>

#include "host/module_file.h"
#include "host/plugin_host.h"
#include "host/plugin_instance.h"
#include "module/identifier_values.h"
#include "module/result_codes.h"
#include "tools/qvvalidate/checks/checks.h"
#include "tools/qvvalidate/checks/queries.h"
#include "tools/qvvalidate/watch/allocation_watch.h"

using gmpi::MpInterfaceId;

// Tests the reference-counted interfaces of each documented plugin, calling them directly and not
// through a PluginInstance. The first check gathers the views a plugin answers for and asks each
// view for each of the others, expecting one pointer per identifier. The second follows a plugin
// from creation to its last release and compares the reference counts, the host's own count and
// the live heap blocks. Both stop at the first plugin at fault, and each reference taken by a
// query or addRef has to be matched by a release.
Outcome checkSameObject(CheckContext& context) {
    ModuleFile& module = context.module();
    if (module.plugins().empty()) {
        return noPlugins(module);
    }
    // IMpUnknown has to stay first, because the test after the queries compares with views[0]. The
    // list of answers keeps pointers into this array, so it must also outlive that list.
    const MpInterfaceId views[] = {gmpi::MP_IID_UNKNOWN, gmpi::MP_IID_PLUGIN, gmpi::MP_IID_PLUGIN2,
                                   gmpi::MP_IID_LEGACY_INITIALIZATION};
    for (const PluginDescription& plugin : module.plugins()) {
        PluginHost host;
        gmpi::IMpUnknown* unknown = createPlugin(module, plugin, host);
        // Pairs an identifier with the pointer it gave. Each entry owns the reference its query
        // added, and the entries keep the order of views, so IMpUnknown stands in front if it was
        // answered at all.
        std::vector<std::pair<const MpInterfaceId*, gmpi::IMpUnknown*>> answered;
        for (const MpInterfaceId& id : views) {
            context.step("\"" + plugin.id + "\" queryInterface " + idText(id));
            const Query answer = query(*unknown, id);
            if (answer.result == gmpi::MP_OK && answer.object != nullptr) {
                // A view the plugin does not answer for is no fault in itself, as long as the
                // result stays null; it is simply left out of the comparison.
                answered.emplace_back(&id, static_cast<gmpi::IMpUnknown*>(answer.object));
            } else if (answer.object != nullptr) {
                unknown->release();
                return Outcome::fail("\"" + plugin.id + "\" refused " + idText(id) + " but wrote a non-null result");
            }
        }
        // Faults are kept here and not returned at once, so that the references held in answered
        // and the one from creation are given back first.
        std::string fault;
        if (answered.size() < 2 || answered[0].first != &views[0]) {
            fault = "\"" + plugin.id + "\" does not answer IMpUnknown";
        }
        // Asked of any view, an identifier gives the same pointer.
        for (const auto& [asker, view] : answered) {
            // Takes in every ordered pair, a view asked for itself included: three answered views
            // make nine queries.
            for (const auto& [id, expected] : answered) {
                const Query answer = query(*view, *id);
                // The query added a reference, which is given back at once. The pointer may still
                // be compared afterwards, because answered holds the object alive.
                if (answer.object != nullptr) {
                    static_cast<gmpi::IMpUnknown*>(answer.object)->release();
                }
                // The first mismatch is kept; the loop still runs on.
                if (fault.empty() && answer.object != expected) {
                    fault = "\"" + plugin.id + "\": " + idText(*id) + " asked of the " + idText(*asker) +
                            " view gives another object";
                }
            }
        }
        for (const auto& entry : answered) {
            entry.second->release();
        }
        // Gives back the reference from creation, after those of the views.
        unknown->release();
        if (!fault.empty()) {
            return Outcome::fail(fault);
        }
    }
    return Outcome::pass("every view answers for one object");
}

Outcome checkReferencesBalance(CheckContext& context) {
    ModuleFile& module = context.module();
    if (module.plugins().empty()) {
        return noPlugins(module);
    }
    for (const PluginDescription& plugin : module.plugins()) {
        // A first plugin may leave what the module keeps for all of them.
        PluginHost warmUp;
        createPlugin(module, plugin, warmUp)->release();
        PluginHost host;
        // Counted once the host object exists and before the plugin does, so the host's own memory
        // does not show up as the plugin's.
        const std::int64_t before = allocation_watch::liveBlocks();
        context.step("creating \"" + plugin.id + "\"");
        gmpi::IMpUnknown* unknown = createPlugin(module, plugin, host);
        // A pair that should change nothing: with one reference held, addRef answers 2 and release
        // answers 1, and 2 equals 1 + 1. Both calls must answer the count after the change for
        // this to hold.
        const std::int32_t added = unknown->addRef();
        const std::int32_t after = unknown->release();
        if (added != after + 1) {
            unknown->release();
            return Outcome::fail("\"" + plugin.id + "\": addRef answered " + std::to_string(added) + ", release then " +
                                 std::to_string(after));
        }
        context.step("releasing \"" + plugin.id + "\"");
        // This is the reference from creation and the last one the host holds, so the count must
        // reach 0; unknown may not be used after it.
        const std::int32_t last = unknown->release();
        if (last != 0) {
            return Outcome::fail("\"" + plugin.id + "\": the host's last release answered " + std::to_string(last) +
                                 ": the plugin keeps references to itself");
        }
        // Read after the plugin is gone: what is still counted here was taken by the plugin on the
        // host and not given back.
        if (host.references != 0) {
            return Outcome::fail("\"" + plugin.id + "\" released, yet it holds " + std::to_string(host.references) +
                                 " reference(s) to the host object");
        }
        // Only growth is a fault. A negative number means that something older was freed
        // meanwhile, and without a watched heap the number is ignored.
        const std::int64_t left = allocation_watch::liveBlocks() - before;
        if (allocation_watch::available() && left > 0) {
            return Outcome::fail("\"" + plugin.id + "\" released, yet " + std::to_string(left) +
                                 " block(s) of its memory are still allocated");
        }
    }
    return Outcome::pass("the host's references given back; each plugin gone at its last release");
}
