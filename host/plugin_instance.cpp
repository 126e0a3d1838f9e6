#include "host/plugin_instance.h"

#include "host/host_error.h"
#include "module/identifier_values.h"
#include "module/result_codes.h"

std::int32_t PluginInstance::Host::outputPinData(std::int32_t timestamp, std::int32_t pinId, std::int32_t size,
                                                 const void* bytes) noexcept {
    return outputs.push(timestamp, pinId, size, bytes) ? gmpi::MP_OK : gmpi::MP_FAIL;
}

std::int32_t PluginInstance::Host::requestSleep() noexcept {
    sleepRequested = true;
    return gmpi::MP_OK;
}

PluginInstance::PluginInstance(const ModuleFile& module, const std::string& pluginId)
    : plugin(module.plugin(pluginId)) {
    const std::u16string id(pluginId.begin(), pluginId.end()); // identifiers are ASCII
    void* object = nullptr;
    const std::int32_t result =
        module.factory().createInstance(id.c_str(), 0, host.unknown(), &object);
    if (result != 0 || object == nullptr) {
        if (object != nullptr) {
            static_cast<gmpi::IMpUnknown*>(object)->release();
        }
        throw HostError(module.path() + ": could not create \"" + pluginId + "\" (result " + std::to_string(result) +
                        ")");
    }
    auto* unknown = static_cast<gmpi::IMpUnknown*>(object);
    void* second = nullptr;
    if (unknown->queryInterface(&gmpi::MP_IID_PLUGIN2, &second) != 0 || second == nullptr) {
        unknown->release();
        throw HostError(module.path() + ": \"" + pluginId + "\" does not answer its plugin interface");
    }
    unknown->release(); // the second view holds the reference now
    instance = static_cast<gmpi::IMpPlugin2*>(second);
}

PluginInstance::~PluginInstance() {
    if (instance != nullptr) {
        instance->release();
    }
}

void PluginInstance::processBlock(std::int32_t count, const HostEvent* events) noexcept {
    host.sleepRequested = false;
    host.outputs.clear();
    instance->processBlock(count, events);
}
