// The plugin's interfaces: every view one object, references that balance.
#include <utility>
#include <vector>

#include "host/module_file.h"
#include "host/module_library.h"
#include "host/plugin_host.h"
#include "host/plugin_instance.h"
#include "module/identifier_values.h"
#include "module/result_codes.h"
#include "tools/qvvalidate/checks/checks.h"
#include "tools/qvvalidate/checks/queries.h"
#include "tools/qvvalidate/watch/allocation_watch.h"

using gmpi::MpInterfaceId;

// Collects the views the plugin answers at creation, asks each of them for every identifier that
// was answered, then compares two calls of the factory entry point. Pointers alone are compared,
// so a view that comes back at another address counts as another object.
Outcome checkSameObject(CheckContext& context) {
    ModuleFile& module = context.module();
    if (module.plugins().empty()) {
        return noPlugins(module);
    }
    const MpInterfaceId views[] = {gmpi::MP_IID_UNKNOWN, gmpi::MP_IID_PLUGIN, gmpi::MP_IID_PLUGIN2,
                                   gmpi::MP_IID_LEGACY_INITIALIZATION};
    for (const PluginDescription& plugin : module.plugins()) {
        // Declared before the plugin is created and inside the loop, so each plugin gets a host of
        // its own that is still there when the plugin is released below.
        PluginHost host;
        gmpi::IMpUnknown* unknown = createPlugin(module, plugin, host);
        std::vector<std::pair<const MpInterfaceId*, gmpi::IMpUnknown*>> answered;
        // Iterates by reference because the address of the array element is kept in answered and
        // compared with &views[0] further down; a copy would leave a dangling pointer.
        for (const MpInterfaceId& id : views) {
            context.step("\"" + plugin.id + "\" queryInterface " + idText(id));
            const Query answer = query(*unknown, id);
            // An answered view goes on the list with the reference it was handed out with. A
            // refusal that leaves null is no fault here, the view is merely absent from the
            // comparisons, but a refusal must not write a pointer.
            if (answer.result == gmpi::MP_OK && answer.object != nullptr) {
                answered.emplace_back(&id, static_cast<gmpi::IMpUnknown*>(answer.object));
            } else if (answer.object != nullptr) {
                unknown->release();
                return Outcome::fail("\"" + plugin.id + "\" refused " + idText(id) + " but wrote a non-null result");
            }
        }
        std::string fault;
        // Entries are in the order of views, so if IMpUnknown was answered it is the first one.
        // One further view must have answered too, or there would be nothing to compare it with.
        if (answered.size() < 2 || answered[0].first != &views[0]) {
            fault = "\"" + plugin.id + "\" does not answer IMpUnknown";
        }
        // Asked of any view, an identifier gives the same pointer.
        for (const auto& [asker, view] : answered) {
            // Each answered view is asked for each answered identifier, its own included: with
            // four views that makes 16 queries. A null answer differs from expected as well, so a
            // view that refuses what the plugin itself answered is reported.
            for (const auto& [id, expected] : answered) {
                const Query answer = query(*view, *id);
                if (answer.object != nullptr) {
                    // Given back before the comparison, which needs only the address. The
                    // reference held through answered keeps the object alive meanwhile.
                    static_cast<gmpi::IMpUnknown*>(answer.object)->release();
                }
                // Keeps the first fault and goes on, so that the remaining queries and the
                // releases below still run.
                if (fault.empty() && answer.object != expected) {
                    fault = "\"" + plugin.id + "\": " + idText(*id) + " asked of the " + idText(*asker) +
                            " view gives another object";
                }
            }
        }
        // One release for each reference collected in answered, then the one from createPlugin.
        // The fault is returned only after these.
        for (const auto& entry : answered) {
            entry.second->release();
        }
        unknown->release();
        if (!fault.empty()) {
            return Outcome::fail(fault);
        }
    }
    // And the module has one factory: every MP_GetFactory gives the same.
    void* first = nullptr;
    void* second = nullptr;
    const ModuleLibrary::GetFactory entry = module.code().entry();
    context.step("MP_GetFactory twice");
    // The second call is made only if the first succeeded, and the pointers are compared only if
    // both did. A pointer that was not written stays null, which the loop below passes over.
    if (entry != nullptr && entry(&first) == gmpi::MP_OK && entry(&second) == gmpi::MP_OK && first != second) {
        return Outcome::fail("MP_GetFactory gave another object at its second call: a module has one factory");
    }
    // Two successful calls give two references even where both pointers are equal, so the same
    // factory is then released twice.
    for (void* factory : {first, second}) {
        if (factory != nullptr) {
            static_cast<gmpi::IMpUnknown*>(factory)->release();
        }
    }
    return Outcome::pass("every view answers for one object, and MP_GetFactory for one factory");
}

namespace {

// Each view a query hands out holds one reference, counted as addRef
// counts: `counted` is what addRef answered with one reference besides the
// host's. Empty when every view adds exactly one, else what one added.
std::string viewReferenceFault(gmpi::IMpUnknown& plugin, std::int32_t counted) {
    const MpInterfaceId views[] = {gmpi::MP_IID_UNKNOWN, gmpi::MP_IID_PLUGIN, gmpi::MP_IID_PLUGIN2,
                                   gmpi::MP_IID_LEGACY_INITIALIZATION};
    for (const MpInterfaceId& id : views) {
        const Query answer = query(plugin, id);
        if (answer.result != gmpi::MP_OK || answer.object == nullptr) {
            continue;
        }
        // addRef is used as a probe, since its answer is the count, and the release undoes it.
        // With the host's one reference counted is 2; after a query that adds one reference the
        // probe answers 3, and after one that adds none it answers 2 again, reported as 0 added.
        const std::int32_t now = plugin.addRef();
        plugin.release();
        if (now != counted + 1) {
            // The view's reference is not given back: without it the plugin may already be gone.
            return "queryInterface(" + idText(id) + ") added " + std::to_string(now - counted) +
                   " references, not 1 (addRef answered " + std::to_string(now) + " after it, " +
                   std::to_string(counted) + " before)";
        }
        static_cast<gmpi::IMpUnknown*>(answer.object)->release();
    }
    return {};
}

} // namespace

Outcome checkReferencesBalance(CheckContext& context) {
    ModuleFile& module = context.module();
    if (module.plugins().empty()) {
        return noPlugins(module);
    }
    for (const PluginDescription& plugin : module.plugins()) {
        // A first plugin may leave what the module keeps for all of them.
        PluginHost warmUp;
        // Released at once, so that memory the module allocates a single time, at its first
        // plugin, is already there when before is read and does not pass for a leak.
        createPlugin(module, plugin, warmUp)->release();
        PluginHost host;
        // Read after the host object is built and before the plugin is, so the difference taken at
        // the end covers the plugin's whole life.
        const std::int64_t before = allocation_watch::liveBlocks();
        context.step("creating \"" + plugin.id + "\"");
        gmpi::IMpUnknown* unknown = createPlugin(module, plugin, host);
        const std::int32_t added = unknown->addRef();
        const std::int32_t after = unknown->release();
        // Each call answers the count it leaves: with one reference held by the host, addRef gives
        // 2 and release 1. added is also the yardstick that viewReferenceFault measures each view
        // against.
        if (added != after + 1) {
            unknown->release();
            return Outcome::fail("\"" + plugin.id + "\": addRef answered " + std::to_string(added) + ", release then " +
                                 std::to_string(after));
        }
        if (const std::string fault = viewReferenceFault(*unknown, added); !fault.empty()) {
            unknown->release();
            return Outcome::fail("\"" + plugin.id + "\": " + fault);
        }
        context.step("releasing \"" + plugin.id + "\"");
        // Every reference taken above has been given back by now, so this one is the last and must
        // answer 0.
        const std::int32_t last = unknown->release();
        if (last != 0) {
            return Outcome::fail("\"" + plugin.id + "\": the host's last release answered " + std::to_string(last) +
                                 ": the plugin keeps references to itself");
        }
        // Read only after the plugin's last release, as a living plugin may well hold its host.
        if (host.references != 0) {
            return Outcome::fail("\"" + plugin.id + "\" released, yet it holds " + std::to_string(host.references) +
                                 " reference(s) to the host object");
        }
        // Only growth is a fault; a negative difference means that something older was freed
        // meanwhile. Without a working watch the number is not judged.
        const std::int64_t left = allocation_watch::liveBlocks() - before;
        if (allocation_watch::available() && left > 0) {
            return Outcome::fail("\"" + plugin.id + "\" released, yet " + std::to_string(left) +
                                 " block(s) of its memory are still allocated");
        }
    }
    return Outcome::pass("the host's references given back; each plugin gone at its last release");
}
