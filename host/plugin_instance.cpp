/*
 * Creates a plugin through a module's factory, ties it to a host object and runs it block by
 * block. The constructor asks the factory's IMpUnknown for two typed views, then gives that first
 * reference back, so this object holds the plugin by its views alone. Calls go through the view
 * asked for, and what the plugin sends during a block is kept in hostObject. After releaseNow both
 * views are null, so neither prepare nor processBlock may follow it.
 */
#include "host/plugin_instance.h"

#include "host/host_error.h"
#include "host/utf16_text.h"
#include "module/identifier_values.h"
#include "module/result_codes.h"

namespace {

// What a creation slot gave: the new plugin, or a HostError naming the call
// and its answer (an object that came with a failure is given back).
gmpi::IMpUnknown* created(const std::string& call, std::int32_t result, void* object) {
    // Success takes both MP_OK and an object; either one alone ends in the HostError below.
    if (result == gmpi::MP_OK && object != nullptr) {
        return static_cast<gmpi::IMpUnknown*>(object);
    }
    if (object != nullptr) {
        static_cast<gmpi::IMpUnknown*>(object)->release();
    }
    throw HostError(call + " answered " + std::to_string(result) +
                    (object == nullptr ? " and no object" : " with an object"));
}

// A plugin made without a host (createInstance2), with the caller's reference.
gmpi::IMpUnknown* createUnattached(const ModuleFile& module, const PluginDescription& plugin) {
    if (module.factory2() == nullptr) {
        throw HostError("the factory has no createInstance2");
    }
    const std::u16string id = utf16Of(plugin.id);
    void* object = nullptr;
    const std::int32_t result = module.factory2()->createInstance2(id.c_str(), 0, &object);
    return created("createInstance2(\"" + plugin.id + "\", 0)", result, object);
}

// The cast from void* is unchecked, so View must be the interface that id names.
template <typename View>
View* viewOf(gmpi::IMpUnknown& object, const gmpi::MpInterfaceId& id) {
    void* view = nullptr;
    if (object.queryInterface(&id, &view) != gmpi::MP_OK) {
        return nullptr; // a failed query gives nothing, whatever it wrote
    }
    return static_cast<View*>(view);
}

} // namespace

gmpi::IMpUnknown* createPlugin(const ModuleFile& module, const PluginDescription& plugin, HostObject& host) {
    const std::u16string id = utf16Of(plugin.id);
    void* object = nullptr;
    const std::int32_t result = module.factory().createInstance(id.c_str(), 0, host.unknown(), &object);
    return created("createInstance(\"" + plugin.id + "\", 0, host)", result, object);
}

PluginInstance::PluginInstance(const ModuleFile& module, const std::string& pluginId)
        : PluginInstance(module, module.plugin(pluginId)) {}

// Keeps a reference to the description, not a copy: it must outlive this object.
PluginInstance::PluginInstance(const ModuleFile& module, const PluginDescription& description, Attachment attachment,
                               HostOffer offer)
        : plugin(description) {
    // Set before creation, because createInstance already hands the plugin this host object.
    hostObject.offer = offer;
    gmpi::IMpUnknown* unknown = attachment == Attachment::AtCreation ? createPlugin(module, plugin, hostObject)
                                                                     : createUnattached(module, plugin);
    instance = viewOf<gmpi::IMpPlugin2>(*unknown, gmpi::MP_IID_PLUGIN2);
    firstView = viewOf<gmpi::IMpPlugin>(*unknown, gmpi::MP_IID_PLUGIN);
    unknown->release(); // the views hold the plugin now
    // A constructor that throws never reaches the destructor, so firstView has to be released
    // here.
    if (instance == nullptr) {
        if (firstView != nullptr) {
            firstView->release();
        }
        throw HostError("\"" + plugin.id + "\" does not answer IMpPlugin2");
    }
    // A refusal does not throw: the answer is kept for attachResult().
    if (attachment == Attachment::AfterCreation) {
        attached = instance->attachHost(hostObject.unknown());
    }
}

// The views are released in the body, while the member hostObject still exists for a plugin that
// calls its host as it goes.
PluginInstance::~PluginInstance() {
    if (firstView != nullptr) {
        firstView->release();
    }
    if (instance != nullptr) {
        instance->release();
    }
}

std::int32_t PluginInstance::releaseNow() {
    if (firstView != nullptr) {
        firstView->release();
        firstView = nullptr;
    }
    // Only the last reference's release ends the plugin, so firstView goes first. Nulling both
    // views keeps the destructor from releasing them again.
    const std::int32_t count = instance->release();
    instance = nullptr;
    return count;
}

std::int32_t PluginInstance::prepare(View through) noexcept {
    return through == View::Plugin && firstView != nullptr ? firstView->prepare() : instance->prepare();
}

// Outputs are kept only between startBlock and endBlock. Without an IMpPlugin view, View::Plugin
// falls back to IMpPlugin2.
void PluginInstance::processBlock(std::int32_t count, const HostEvent* events, View through) noexcept {
    hostObject.startBlock();
    if (through == View::Plugin && firstView != nullptr) {
        firstView->processBlock(count, events);
    } else {
        instance->processBlock(count, events);
    }
    hostObject.endBlock();
}
