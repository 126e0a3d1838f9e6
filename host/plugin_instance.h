#pragma once

#include <cstdint>
#include <string>

#include "host/description.h"
#include "host/module_file.h"
#include "host/output_buffer.h"
#include "host/plugin_host.h"
#include "module/host_event.h"
#include "module/plugin_interfaces.h"

// How a plugin meets its host object.
enum class Attachment {
    AtCreation,    // createInstance with the host object: the path a host should take
    AfterCreation, // createInstance2, then attachHost through IMpPlugin2
    None,          // createInstance2 and never attached
};

// Which view a block is run through: IMpPlugin2 (slot 6) or IMpPlugin (slot 5).
enum class View { Plugin2, Plugin };

// A plugin made with the host object (createInstance), as its IMpUnknown
// with the caller's reference. Throws HostError saying what the factory
// answered.
gmpi::IMpUnknown* createPlugin(const ModuleFile& module, const PluginDescription& plugin, HostObject& host);

// A plugin created through a module's factory, attached (or not) to a host
// object of this host's own, and released when this object goes.
class PluginInstance {
public:
    // Throws HostError if the module does not offer the plugin or cannot create it.
    PluginInstance(const ModuleFile& module, const std::string& pluginId);
    // Throws HostError if the plugin cannot be created or does not answer
    // IMpPlugin2; AfterCreation and None need the factory's createInstance2.
    PluginInstance(const ModuleFile& module, const PluginDescription& plugin,
                   Attachment attachment = Attachment::AtCreation, HostOffer offer = {});
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    const PluginDescription& description() const { return plugin; }
    PluginHost& host() { return hostObject; }
    gmpi::IMpPlugin2& view() { return *instance; }
    // What attachHost answered, with Attachment::AfterCreation; else MP_OK.
    std::int32_t attachResult() const { return attached; }

    // Runs one block; outputs() then holds what the plugin sent in it.
    void processBlock(std::int32_t count, const HostEvent* events, View through = View::Plugin2) noexcept;
    // The view's prepare (IMpPlugin2's when the plugin has no IMpPlugin): its answer.
    std::int32_t prepare(View through = View::Plugin2) noexcept;

    const OutputBuffer& outputs() const { return hostObject.outputs; }
    // Whether the plugin asked to sleep during the last block.
    bool sleepRequested() const { return hostObject.sleepRequested; }

    // The release that should end the plugin: its answer. Nothing is called
    // on the plugin after it.
    std::int32_t releaseNow();

private:
    const PluginDescription& plugin;
    PluginHost hostObject;
    gmpi::IMpPlugin2* instance = nullptr;
    gmpi::IMpPlugin* firstView = nullptr; // null when the plugin does not answer IMpPlugin
    std::int32_t attached = 0;
};
