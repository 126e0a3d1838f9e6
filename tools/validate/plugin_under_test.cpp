/*
 * Makes one plugin from the module under test and holds the reference that keeps it. The
 * constructor trades the reference from createWithHost for an IMpPlugin2 one, which releaseNow or
 * the destructor gives up, whichever comes first.
 */
#include "tools/validate/plugin_under_test.h"

#include "module/identifier_values.h"
#include "module/result_codes.h"
#include "tools/validate/check.h"

gmpi::IMpUnknown* createWithHost(ModuleUnderTest& module, const PluginDescription& plugin, ValidatorHost& host) {
    const std::u16string id = utf16(plugin.id);
    void* object = nullptr;
    const std::int32_t result = module.factory().createInstance(id.c_str(), 0, host.unknown(), &object);
    if (result != gmpi::MP_OK || object == nullptr) {
        // The throw would lose the only pointer to an object returned along with an error.
        if (object != nullptr) {
            static_cast<gmpi::IMpUnknown*>(object)->release();
        }
        throw CheckFailure("createInstance(\"" + plugin.id + "\", 0, host) answered " + std::to_string(result) +
                           (object == nullptr ? " and no object" : " with an object"));
    }
    return static_cast<gmpi::IMpUnknown*>(object);
}

PluginUnderTest::PluginUnderTest(ModuleUnderTest& module, const PluginDescription& description)
    : plugin(description) {
    gmpi::IMpUnknown* unknown = createWithHost(module, plugin, hostObject);
    void* second = nullptr;
    if (unknown->queryInterface(&gmpi::MP_IID_PLUGIN2, &second) != gmpi::MP_OK || second == nullptr) {
        // The destructor does not run when a constructor throws, so the reference goes here.
        unknown->release();
        throw CheckFailure("\"" + plugin.id + "\" does not answer IMpPlugin2");
    }
    unknown->release();
    instance = static_cast<gmpi::IMpPlugin2*>(second);
}

std::int32_t PluginUnderTest::releaseNow() {
    const std::int32_t count = instance->release();
    // Tells the destructor that nothing is left to release; view() must not be used from here on.
    instance = nullptr;
    return count;
}

PluginUnderTest::~PluginUnderTest() {
    if (instance != nullptr) {
        instance->release();
    }
}
