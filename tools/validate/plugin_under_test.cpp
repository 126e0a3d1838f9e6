#include "tools/validate/plugin_under_test.h"

#include "module/identifier_values.h"
#include "module/result_codes.h"
#include "tools/validate/check.h"

PluginUnderTest::PluginUnderTest(ModuleUnderTest& module, const PluginDescription& description)
    : plugin(description) {
    const std::u16string id = utf16(plugin.id);
    void* object = nullptr;
    const std::int32_t result = module.factory().createInstance(id.c_str(), 0, hostObject.unknown(), &object);
    if (result != gmpi::MP_OK || object == nullptr) {
        throw CheckFailure("createInstance(\"" + plugin.id + "\", 0, host) answered " + std::to_string(result) +
                           (object == nullptr ? " and no object" : " with an object"));
    }
    auto* unknown = static_cast<gmpi::IMpUnknown*>(object);
    void* second = nullptr;
    if (unknown->queryInterface(&gmpi::MP_IID_PLUGIN2, &second) != gmpi::MP_OK || second == nullptr) {
        unknown->release();
        throw CheckFailure("\"" + plugin.id + "\" does not answer IMpPlugin2");
    }
    unknown->release();
    instance = static_cast<gmpi::IMpPlugin2*>(second);
}

std::int32_t PluginUnderTest::releaseNow() {
    const std::int32_t count = instance->release();
    instance = nullptr;
    return count;
}

PluginUnderTest::~PluginUnderTest() {
    if (instance != nullptr) {
        instance->release();
    }
}
