/*
 * Maps a plugin's subtype and identifier to the function that creates it, and builds plugin
 * objects for the host from that map. Registrations fill the map while the module loads, the first
 * of them making the factory; createInstance and createInstance2 then look a pair up through find
 * and call the function it gives. Both turn exceptions into result codes, because they are
 * noexcept and an escaping one would end the process.
 */
#include "module/mp_factory.h"

#include <algorithm>

#include "module/identifier_values.h"
#include "module/plugin_interfaces.h"
#include "module/result_codes.h"

static_assert(sizeof(char16_t) == 2, "plugin identifiers are UTF-16 code units on every platform");
static_assert(std::size(sdkCompilerText) == 28, "hosts size their buffer for 27 units and a NUL");

namespace {

// Null until the first registration; written only while the module loads.
MpFactory* factoryPointer = nullptr;

// Destroys the factory, its registry with it, when the module is unloaded.
struct FactoryOwner {
    ~FactoryOwner() {
        delete factoryPointer;
        factoryPointer = nullptr;
    }
} factoryOwner;

} // namespace

MpFactory& factoryInstance() {
    // The pointer is null by constant initialisation, before any dynamic initialiser runs, so a
    // registration from another file's static initialiser works whichever file comes first.
    if (factoryPointer == nullptr) {
        factoryPointer = new MpFactory();
    }
    return *factoryPointer;
}

std::int32_t registerPlugin(std::int32_t subtype, const char16_t* pluginId, CreationFunction create) {
    factoryInstance().add(subtype, pluginId, create);
    return gmpi::MP_OK;
}

void MpFactory::add(std::int32_t subtype, const char16_t* pluginId, CreationFunction create) {
    // A key already present is left as it is, and registerPlugin still answers 0. The key holds
    // its own copy of the identifier's text.
    registry.try_emplace(Key{subtype, pluginId}, create);
}

std::int32_t MpFactory::queryInterface(const gmpi::MpInterfaceId* iid, void** object) noexcept {
    if (iid == nullptr || object == nullptr) {
        return gmpi::MP_FAIL;
    }
    if (*iid == gmpi::MP_IID_UNKNOWN || *iid == gmpi::MP_IID_FACTORY || *iid == gmpi::MP_IID_FACTORY2) {
        *object = static_cast<gmpi::IMpFactory2*>(this);
        addRef();
        return gmpi::MP_OK;
    }
    *object = nullptr;
    return gmpi::MP_NOSUPPORT;
}

// Building the key may allocate and so throw; both callers do this inside their try block.
CreationFunction MpFactory::find(const char16_t* pluginId, std::int32_t subtype) const {
    const auto entry = registry.find(Key{subtype, pluginId});
    return entry == registry.end() ? nullptr : entry->second;
}

std::int32_t MpFactory::createInstance(const char16_t* pluginId, std::int32_t subtype, gmpi::IMpUnknown* host,
                                       void** object) noexcept {
    if (pluginId == nullptr || object == nullptr) {
        return gmpi::MP_FAIL;
    }
    *object = nullptr;
    try {
        const CreationFunction create = find(pluginId, subtype);
        if (create == nullptr) {
            return gmpi::MP_NOSUPPORT;
        }
        gmpi::IMpUnknown* plugin = create();
        *object = plugin;
        // A type check, not a query: it must not add a reference.
        if (auto* legacy = dynamic_cast<gmpi::IMpLegacyInitialization*>(plugin)) {
            // The result is dropped: creation answers MP_OK even when attaching reports a failure.
            legacy->attachHost(host);
        }
    } catch (...) {
        // Object stays as it is: null if creation threw, the new object if attaching did.
        return gmpi::MP_FAIL;
    }
    return gmpi::MP_OK;
}

// Attaches no host; a caller that needs one attached does it on the new object.
std::int32_t MpFactory::createInstance2(const char16_t* pluginId, std::int32_t subtype, void** object) noexcept {
    if (pluginId == nullptr || object == nullptr) {
        return gmpi::MP_FAIL;
    }
    *object = nullptr;
    try {
        const CreationFunction create = find(pluginId, subtype);
        if (create == nullptr) {
            return gmpi::MP_NOSUPPORT;
        }
        *object = create();
    } catch (...) {
        return gmpi::MP_FAIL;
    }
    return gmpi::MP_OK;
}

std::int32_t MpFactory::getSdkInformation(std::int32_t* version, std::int32_t capacity,
                                          char16_t* compilerText) noexcept {
    // With no room for text the buffer may be absent.
    if (version == nullptr || (compilerText == nullptr && capacity > 0)) {
        return gmpi::MP_FAIL;
    }
    *version = sdkVersion;
    constexpr auto needed = static_cast<std::int32_t>(std::size(sdkCompilerText));
    // Capacity counts char16_t units: 28 or more take the whole text with its NUL, 1 to 27 get an
    // empty string rather than a cut one, and 0 or less write nothing.
    if (capacity >= needed) {
        std::copy_n(sdkCompilerText, needed, compilerText);
    } else if (capacity >= 1) {
        compilerText[0] = u'\0';
    }
    return gmpi::MP_OK;
}
