#pragma once

#include <cstdint>
#include <string>

#include "host/description.h"
#include "module/host_event.h"
#include "module/plugin_interfaces.h"
#include "tools/validate/module_under_test.h"
#include "tools/validate/validator_host.h"

// A plugin made with the host object (createInstance), as its IMpUnknown
// with the caller's reference. Throws CheckFailure saying what the factory
// answered.
gmpi::IMpUnknown* createWithHost(ModuleUnderTest& module, const PluginDescription& plugin, ValidatorHost& host);

// One plugin made as a host makes it (createInstance with the host object,
// then its IMpPlugin2 view), released when this goes. Throws CheckFailure
// when it cannot be made.
class PluginUnderTest {
public:
    PluginUnderTest(ModuleUnderTest& module, const PluginDescription& plugin);
    ~PluginUnderTest();
    PluginUnderTest(const PluginUnderTest&) = delete;
    PluginUnderTest& operator=(const PluginUnderTest&) = delete;

    const PluginDescription& description() const { return plugin; }
    ValidatorHost& host() { return hostObject; }
    gmpi::IMpPlugin2& view() { return *instance; }

    // Runs one block; host().outputs holds what came of it.
    void processBlock(std::int32_t count, const HostEvent* events) {
        hostObject.outputs.clear();
        hostObject.sleepRequested = false;
        instance->processBlock(count, events);
    }
    // The release that should end the plugin; its answer.
    std::int32_t releaseNow();

private:
    const PluginDescription& plugin;
    ValidatorHost hostObject;
    gmpi::IMpPlugin2* instance = nullptr;
};
