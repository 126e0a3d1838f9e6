// The factory: unknown interfaces and plugin ids, and null pointers at every
// slot that takes one.
#include <cstring>
#include <functional>
#include <set>

#include "module/identifier_values.h"
#include "module/plugin_interfaces.h"
#include "module/result_codes.h"
#include "tools/qvvalidate/watch/allocation_watch.h"
#include "tools/qvvalidate/checks/checks.h"
#include "tools/qvvalidate/checks/queries.h"
#include "host/description.h"
#include "host/module_file.h"
#include "host/utf16_text.h"
#include "host/plugin_instance.h"
#include "host/plugin_host.h"

namespace {

using gmpi::MpInterfaceId;

// Works on its own copy, so the caller's identifier stays intact. Flipping a bit with XOR
// guarantees a different value, which setting the byte to a constant would not. `byte` is an
// offset in memory order and must lie within 0 to 15.
MpInterfaceId oneByteOff(MpInterfaceId id, int byte) {
    auto* bytes = reinterpret_cast<unsigned char*>(&id);
    bytes[byte] ^= 0x01;
    return id;
}

// Identifiers no object of the format answers: near misses of the real
// ones, the component object model's base, and one drawn at random.
std::vector<MpInterfaceId> unknownInterfaces(const MpInterfaceId& known) {
    // The changed bytes are the first, the last and one in the middle, so a comparison that looks
    // at only part of the identifier is caught by at least one of them if it leaves out that byte.
    return {
        oneByteOff(known, 0),
        oneByteOff(known, 15),
        oneByteOff(known, 7),
        {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}},
        {0x1F2E3D4C, 0x5B6A, 0x7988, {0x97, 0xA6, 0xB5, 0xC4, 0xD3, 0xE2, 0xF1, 0x00}},
        {},
    };
}

} // namespace

// Puts the same kind of question to the factory and then to an instance of each plugin. Six ids
// are asked of each object, so a module with two plugins makes 18 questions. With no plugins the
// factory's six still decide the verdict.
Outcome checkUnknownInterfaces(CheckContext& context) {
    ModuleFile& module = context.module();
    int asked = 0;
    for (const MpInterfaceId& id : unknownInterfaces(gmpi::MP_IID_FACTORY2)) {
        context.step("factory queryInterface " + idText(id));
        const Query answer = query(module.factory(), id);
        ++asked;
        // A refusal has two halves, a code other than MP_OK and a null pointer, and missing either
        // one is a failure. A caller may test only one of them.
        if (answer.result == gmpi::MP_OK || answer.object != nullptr) {
            return Outcome::fail("the factory answered " + idText(id) + " with " + std::to_string(answer.result) +
                                 (answer.object != nullptr ? " and a non-null result" : ""));
        }
    }
    for (const PluginDescription& plugin : module.plugins()) {
        PluginHost host;
        gmpi::IMpUnknown* unknown = createPlugin(module, plugin, host);
        for (const MpInterfaceId& id : unknownInterfaces(gmpi::MP_IID_PLUGIN2)) {
            context.step("\"" + plugin.id + "\" queryInterface " + idText(id));
            const Query answer = query(*unknown, id);
            ++asked;
            if (answer.result == gmpi::MP_OK || answer.object != nullptr) {
                // The failing path has to release the plugin itself, because the return skips the
                // release after the loop and the host goes out of scope with it.
                unknown->release();
                return Outcome::fail("\"" + plugin.id + "\" answered " + idText(id) + " with " +
                                     std::to_string(answer.result) +
                                     (answer.object != nullptr ? " and a non-null result" : ""));
            }
        }
        unknown->release();
    }
    return Outcome::pass(std::to_string(asked) + " unknown ids refused with a null result");
}

// Tries ids that differ slightly from the documented ones through both creation slots. A refusal
// must return a failing code, write null to the out pointer and keep no reference to the host.
Outcome checkUnknownPluginIds(CheckContext& context) {
    ModuleFile& module = context.module();
    if (module.plugins().empty()) {
        return noPlugins(module);
    }
    std::vector<std::u16string> candidates{u""};
    for (const PluginDescription& plugin : module.plugins()) {
        const std::u16string id = utf16Of(plugin.id);
        // First, middle and last character: for an id of eight characters these are positions 0, 4
        // and 7. A very short id can yield the same near miss more than once, which only repeats a
        // call.
        for (const std::size_t at : {std::size_t{0}, id.size() / 2, id.size() - 1}) {
            std::u16string near = id;
            // Flipping the lowest bit gives the neighbouring code: '1' becomes '0', 'a' becomes
            // '`'.
            near[at] = static_cast<char16_t>(near[at] ^ 1);
            candidates.push_back(near);
        }
        // The longer ids catch a comparison that stops at the end of the known id, and the
        // shortened one catches a comparison that stops at the end of the asked id.
        candidates.push_back(id + u" ");
        candidates.push_back(id + u"\x01");
        candidates.push_back(id + u"x");
        candidates.push_back(id.substr(0, id.size() - 1));
    }
    // Every plugin the document names is known, the ones --plugin leaves out too.
    std::set<std::u16string> documented;
    for (const PluginDescription& plugin : readDescription(module.document()).plugins) {
        documented.insert(utf16Of(plugin.id));
    }
    int tried = 0;
    for (const std::u16string& id : candidates) {
        // A near miss can be another plugin's real id: changing the last character of "osc1" gives
        // "osc0", which the same module may well document.
        if (documented.contains(id)) {
            continue;
        }
        // Narrowed for the messages only; the calls pass the UTF-16 id itself.
        const std::string shown(id.begin(), id.end());
        PluginHost host;
        context.step("createInstance(\"" + shown + "\")");
        // A non-null marker that is never dereferenced. Had it started as null, a factory that
        // fails without writing the out pointer would look correct.
        void* object = reinterpret_cast<void*>(0x1);
        std::int32_t result = module.factory().createInstance(id.c_str(), 0, host.unknown(), &object);
        ++tried;
        if (result == gmpi::MP_OK || object != nullptr) {
            return Outcome::fail("createInstance(\"" + shown + "\", 0, host) answered " + std::to_string(result) +
                                 (object != nullptr ? " and a non-null result" : ""));
        }
        // The host is new for each id, so a count other than zero can only come from this call.
        if (host.references != 0) {
            return Outcome::fail("createInstance(\"" + shown + "\") failed but kept " +
                                 std::to_string(host.references) + " reference(s) to the host");
        }
        if (gmpi::IMpFactory2* factory2 = module.factory2()) {
            context.step("createInstance2(\"" + shown + "\")");
            // Set again because a correct first call has just written null here. This slot takes
            // no host, so there is no reference count to look at afterwards.
            object = reinterpret_cast<void*>(0x1);
            result = factory2->createInstance2(id.c_str(), 0, &object);
            ++tried;
            if (result == gmpi::MP_OK || object != nullptr) {
                return Outcome::fail("createInstance2(\"" + shown + "\", 0) answered " + std::to_string(result) +
                                     (object != nullptr ? " and a non-null result" : ""));
            }
        }
    }
    return Outcome::pass(std::to_string(tried) + " near-miss ids refused with a null result");
}

namespace {

// One call with a null pointer: named once, for the step and the finding.
// `mustFail`: it must not answer MP_OK; else either answer, so long as
// nothing crashes.
struct NullCall {
    std::string label;
    std::function<std::int32_t()> call;
    // False is for calls where refusing and accepting are both allowed; they are still run,
    // because surviving them is the test.
    bool mustFail = true;
};

// An object a call may have written back instead of null: given back.
void releaseWritten(void* out) {
    // The marker means the slot was left untouched, so it must not be released as if it were an
    // object.
    if (out != nullptr && out != reinterpret_cast<void*>(0x1)) {
        static_cast<gmpi::IMpUnknown*>(out)->release();
    }
}

// The calls are only built here and run later by runCalls. They refer to the caller's `host` and
// `out` and to the module's factory, so all three must outlive the returned list.
std::vector<NullCall> factoryCalls(ModuleFile& module, PluginHost& host, void*& out) {
    gmpi::IMpFactory& factory = module.factory();
    std::vector<NullCall> calls{
        {"factory queryInterface(null, out)", [&] { return factory.queryInterface(nullptr, &out); }},
        {"factory queryInterface(IMpFactory, null)",
         [&] { return factory.queryInterface(&gmpi::MP_IID_FACTORY, nullptr); }},
        {"getSdkInformation(null, 64, text)",
         [&] {
             char16_t text[64];
             return factory.getSdkInformation(nullptr, 64, text);
         }},
        {"getSdkInformation(version, 64, null)",
         [&] {
             std::int32_t version = 0;
             return factory.getSdkInformation(&version, 64, nullptr);
         }},
        // No write past an empty buffer.
        {"getSdkInformation(version, 0, text)",
         [&] {
             std::int32_t version = 0;
             char16_t text[1];
             return factory.getSdkInformation(&version, 0, text);
         },
         false},
        {"createInstance(null, 0, host, out)",
         [&] {
             // The marker lets releaseWritten tell an untouched slot from a written object. The
             // release happens inside the call, so a wrongly created plugin does not hold the host
             // when references are counted later.
             out = reinterpret_cast<void*>(0x1);
             const std::int32_t result = factory.createInstance(nullptr, 0, host.unknown(), &out);
             releaseWritten(out);
             return result;
         }},
    };
    return calls;
}

// The creation slots given a documented id and a null pointer elsewhere.
std::vector<NullCall> creationCalls(ModuleFile& module, PluginHost& host, void*& out) {
    gmpi::IMpFactory& factory = module.factory();
    // Needs at least one plugin, which checkNullPointers makes sure of before calling. The lambdas
    // copy the id, since they run after this function has returned and its local string is gone.
    const std::u16string id = utf16Of(module.plugins().front().id);
    std::vector<NullCall> calls;
    calls.push_back({"createInstance(id, 0, host, null)",
                     [&factory, &host, id] { return factory.createInstance(id.c_str(), 0, host.unknown(), nullptr); }});
    // No host is a hostless creation, as createInstance2 makes.
    calls.push_back({"createInstance(id, 0, null, out)",
                     [&factory, &out, id] {
                         // This creation may succeed, so an object here is expected and is
                         // released at once; the result is not judged.
                         out = nullptr;
                         const std::int32_t result = factory.createInstance(id.c_str(), 0, nullptr, &out);
                         releaseWritten(out);
                         return result;
                     },
                     false});
    gmpi::IMpFactory2* factory2 = module.factory2();
    // A factory without the second interface gets just the two calls above.
    if (factory2 == nullptr) {
        return calls;
    }
    calls.push_back({"createInstance2(id, 0, out), then attachHost(null)", [factory2, id] {
                         void* object = nullptr;
                         // Starts as a failure, so a plugin that cannot be created or shows no
                         // IMpPlugin2 view adds no fault here. Only attachHost accepting a null
                         // host leaves MP_OK behind.
                         std::int32_t result = gmpi::MP_FAIL;
                         if (factory2->createInstance2(id.c_str(), 0, &object) == gmpi::MP_OK && object != nullptr) {
                             auto* unattached = static_cast<gmpi::IMpUnknown*>(object);
                             void* view = nullptr;
                             if (unattached->queryInterface(&gmpi::MP_IID_PLUGIN2, &view) == gmpi::MP_OK &&
                                 view != nullptr) {
                                 result = static_cast<gmpi::IMpPlugin2*>(view)->attachHost(nullptr);
                                 // The view and the object from the creation are separate
                                 // references, and each is given back.
                                 static_cast<gmpi::IMpUnknown*>(view)->release();
                             }
                             unattached->release();
                         }
                         return result;
                     }});
    calls.push_back({"createInstance2(null, 0, out)", [factory2, &out] {
                         out = reinterpret_cast<void*>(0x1);
                         const std::int32_t result = factory2->createInstance2(nullptr, 0, &out);
                         releaseWritten(out);
                         return result;
                     }});
    calls.push_back(
        {"createInstance2(id, 0, null)", [factory2, id] { return factory2->createInstance2(id.c_str(), 0, nullptr); }});
    return calls;
}

// Builds the calls for one live plugin. `plugin2` is captured as a bare pointer with no reference
// of its own, so the caller must hold both `unknown` and `plugin2` until the list has been run.
std::vector<NullCall> pluginCalls(const PluginDescription& plugin, gmpi::IMpUnknown& unknown, gmpi::IMpPlugin2* plugin2,
                                  void*& out) {
    const std::string name = "\"" + plugin.id + "\" ";
    std::vector<NullCall> calls{
        {name + "queryInterface(null, out)", [&] { return unknown.queryInterface(nullptr, &out); }},
        {name + "queryInterface(IMpPlugin2, null)",
         [&] { return unknown.queryInterface(&gmpi::MP_IID_PLUGIN2, nullptr); }},
    };
    // Without the interface only the two queryInterface calls can be made.
    if (plugin2 == nullptr) {
        return calls;
    }
    for (const PinDescription& pin : plugin.pins) {
        // The pin ids are the documented ones, so the null buffer is the only reason to refuse.
        // The id is copied into the lambda, as the loop variable changes.
        calls.push_back({name + "assignBuffer(" + std::to_string(pin.id) + ", null)",
                         [plugin2, id = pin.id] { return plugin2->assignBuffer(id, nullptr); }});
    }
    // The size claims four bytes while the pointer is null: the plugin may accept or refuse, but
    // must not read through it.
    calls.push_back(
        {name + "deliverMessage(0, 4, null)", [plugin2] { return plugin2->deliverMessage(0, 4, nullptr); }, false});
    // No events is a block like any other.
    calls.push_back({name + "processBlock(64, null)",
                     [plugin2] {
                         // Comes last, after the assignBuffer calls, which have offered the plugin
                         // nothing but null buffers. The lambda returns a fixed MP_OK, so
                         // `mustFail` has to be false or this would be reported each time.
                         plugin2->processBlock(64, nullptr);
                         return gmpi::MP_OK;
                     },
                     false});
    return calls;
}

// Collects faults and carries on, so one wrong answer does not hide the others. The label is
// announced before the call, so it already stands if the call never returns.
void runCalls(CheckContext& context, const std::vector<NullCall>& calls, std::vector<std::string>& faults) {
    for (const NullCall& call : calls) {
        context.step(call.label);
        // The call stands first in the condition on purpose: with `mustFail` tested first, calls
        // that may succeed would be skipped and never run.
        if (call.call() == gmpi::MP_OK && call.mustFail) {
            faults.push_back(call.label + " answered MP_OK");
        }
    }
}

} // namespace

// One host serves the whole check, first for the factory's calls and then for each plugin. Faults
// from both parts land in one list; the first is quoted and the rest counted.
Outcome checkNullPointers(CheckContext& context) {
    ModuleFile& module = context.module();
    std::vector<std::string> faults;
    PluginHost host;
    void* out = nullptr;
    runCalls(context, factoryCalls(module, host, out), faults);
    if (!module.plugins().empty()) {
        runCalls(context, creationCalls(module, host, out), faults);
    }
    // Counted before the plugins below are created, because a living plugin may rightly hold its
    // host.
    if (host.references != 0) {
        faults.push_back("the factory's calls with null pointers kept " + std::to_string(host.references) +
                         " reference(s) to the host");
    }
    for (const PluginDescription& plugin : module.plugins()) {
        gmpi::IMpUnknown* unknown = createPlugin(module, plugin, host);
        void* view = nullptr;
        gmpi::IMpPlugin2* plugin2 = nullptr;
        // If the interface is refused, `plugin2` stays null and pluginCalls shortens its list
        // instead of failing here.
        if (unknown->queryInterface(&gmpi::MP_IID_PLUGIN2, &view) == gmpi::MP_OK && view != nullptr) {
            plugin2 = static_cast<gmpi::IMpPlugin2*>(view);
        }
        runCalls(context, pluginCalls(plugin, *unknown, plugin2, out), faults);
        // Both references are released only after runCalls has finished with the bare pointers in
        // the list.
        if (plugin2 != nullptr) {
            plugin2->release();
        }
        unknown->release();
    }
    if (!faults.empty()) {
        return Outcome::fail(faults.front() +
                             (faults.size() > 1 ? " (and " + std::to_string(faults.size() - 1) + " more)" : ""));
    }
    return Outcome::pass("every null pointer refused");
}
