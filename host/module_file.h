#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/description.h"
#include "host/module_library.h"
#include "module/factory_interfaces.h"

// How a module file is taken.
struct ModuleLoading {
    // A missing or broken document leaves plugins() empty and says why in
    // documentError(), instead of refusing the file: for a host that reports
    // what is wrong with a module rather than playing it.
    bool lenientDocument = false;
    // Called once the code is loaded, before the entry point runs.
    std::function<void(const ModuleLibrary&)> loaded;
    // When set, plugins() holds this plugin alone; a document without it
    // refuses the file.
    std::string onlyPlugin;
};

// A module file, loaded as a host loads it: its code, its factory and its
// description document. Unloaded last, when this object goes.
class ModuleFile {
public:
    // Throws HostError for a missing file, a file that is not a module, a
    // module without MP_GetFactory or without a factory, and (unless the
    // loading is lenient) without a well-formed document.
    explicit ModuleFile(const std::string& path, const ModuleLoading& loading = {});
    ~ModuleFile();
    ModuleFile(const ModuleFile&) = delete;
    ModuleFile& operator=(const ModuleFile&) = delete;

    const std::string& path() const { return library->path(); }
    const ModuleLibrary& code() const { return *library; }
    gmpi::IMpFactory& factory() const { return *moduleFactory; }
    // Null when the factory does not answer IMpFactory2 (no creation without
    // a host).
    gmpi::IMpFactory2* factory2() const { return moduleFactory2; }
    // The document as the file carries it: resource "GMPXML" 1 of a DLL,
    // section .gmpxml of an ELF file.
    const std::vector<std::uint8_t>& document() const { return documentBytes; }
    const std::vector<PluginDescription>& plugins() const { return descriptions; }
    // Why plugins() is empty, after a lenient load; else empty.
    const std::string& documentError() const { return documentProblem; }
    // Throws HostError if the module does not offer it.
    const PluginDescription& plugin(const std::string& id) const;

private:
    void openFactory();
    void readDocument(bool lenient);
    void unload();

    std::unique_ptr<ModuleLibrary> library;
    gmpi::IMpFactory* moduleFactory = nullptr;
    gmpi::IMpFactory2* moduleFactory2 = nullptr;
    std::vector<std::uint8_t> documentBytes;
    std::vector<PluginDescription> descriptions;
    std::string documentProblem;
};
