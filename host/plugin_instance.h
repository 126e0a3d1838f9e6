#pragma once

#include <cstdint>
#include <string>

#include "module/host_event.h"
#include "host/description.h"
#include "host/host_object.h"
#include "host/module_file.h"
#include "host/output_buffer.h"
#include "module/plugin_interfaces.h"

// A plugin created through a module's factory, attached to a host object of
// this host's own, and released when this object goes.
class PluginInstance {
public:
    // Throws HostError if the module does not offer the plugin or cannot create it.
    PluginInstance(const ModuleFile& module, const std::string& pluginId);
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    const PluginDescription& description() const { return plugin; }

    // Runs one block; outputs() then holds what the plugin sent in it.
    void processBlock(std::int32_t count, const HostEvent* events) noexcept;

    const OutputBuffer& outputs() const { return host.outputs; }
    // Whether the plugin asked to sleep during the last block.
    bool sleepRequested() const { return host.sleepRequested; }

private:
    class Host final : public HostObject {
    public:
        std::int32_t outputPinData(std::int32_t timestamp, std::int32_t pinId, std::int32_t size,
                                   const void* bytes) noexcept override;
        std::int32_t requestSleep() noexcept override;

        OutputBuffer outputs;
        bool sleepRequested = false;
    };

    const PluginDescription& plugin;
    Host host;
    gmpi::IMpPlugin2* instance = nullptr;
};
