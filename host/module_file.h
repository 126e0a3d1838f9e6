#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/description.h"
#include "host/module_library.h"
#include "module/factory_interfaces.h"

// A module file, loaded as a host loads it: its code, its factory and its
// description document. Unloaded last, when this object goes.
class ModuleFile {
public:
    // Throws HostError for a missing file, a file that is not a module, a
    // module without MP_GetFactory or without a well-formed document.
    explicit ModuleFile(const std::string& path);
    ~ModuleFile();
    ModuleFile(const ModuleFile&) = delete;
    ModuleFile& operator=(const ModuleFile&) = delete;

    const std::string& path() const { return library->path(); }
    gmpi::IMpFactory2& factory() const { return *moduleFactory; }
    // The document as the file carries it: resource "GMPXML" 1 of a DLL,
    // section .gmpxml of an ELF file.
    const std::vector<std::uint8_t>& document() const { return documentBytes; }
    const std::vector<PluginDescription>& plugins() const { return descriptions; }
    // Throws HostError if the module does not offer it.
    const PluginDescription& plugin(const std::string& id) const;

private:
    void unload();

    std::unique_ptr<ModuleLibrary> library;
    gmpi::IMpFactory2* moduleFactory = nullptr;
    std::vector<std::uint8_t> documentBytes;
    std::vector<PluginDescription> descriptions;
};
