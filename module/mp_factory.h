#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "module/factory_interfaces.h"

// Creates a new plugin object holding one reference; may throw.
using CreationFunction = gmpi::IMpUnknown* (*)();

// The module's one factory. Not reference counted: it lives from the first
// registration at load until the module is unloaded.
class MpFactory final : public gmpi::IMpFactory2 {
public:
    // Ordered by subtype, then by UTF-16 code units as unsigned numbers, a
    // proper prefix first; std::u16string's comparison is exactly that.
    using Key = std::pair<std::int32_t, std::u16string>;

    std::int32_t queryInterface(const gmpi::MpInterfaceId* iid, void** object) noexcept override;
    std::int32_t addRef() noexcept override { return 1; }
    std::int32_t release() noexcept override { return 1; }

    std::int32_t createInstance(const char16_t* pluginId, std::int32_t subtype, gmpi::IMpUnknown* host,
                                void** object) noexcept override;
    std::int32_t getSdkInformation(std::int32_t* version, std::int32_t capacity,
                                   char16_t* compilerText) noexcept override;
    std::int32_t createInstance2(const char16_t* pluginId, std::int32_t subtype, void** object) noexcept override;

    virtual ~MpFactory() = default;

    // The first registration of a key wins.
    void add(std::int32_t subtype, const char16_t* pluginId, CreationFunction create);

private:
    CreationFunction find(const char16_t* pluginId, std::int32_t subtype) const;

    std::map<Key, CreationFunction> registry;
};

inline constexpr std::int32_t sdkVersion = 30800;
inline constexpr char16_t sdkCompilerText[] = u"MS Compiler V1940 (Release)";

// Creates the factory on first use; the same object until unload.
MpFactory& factoryInstance();

// Called from static initialisation of the plugins' own files. Always 0.
std::int32_t registerPlugin(std::int32_t subtype, const char16_t* pluginId, CreationFunction create);
