#include "host/module_file.h"

#include "host/host_error.h"
#include "module/identifier_values.h"

ModuleFile::ModuleFile(const std::string& path) : library(std::make_unique<ModuleLibrary>(path)) {
    try {
        const ModuleLibrary::GetFactory entry = library->entry();
        if (entry == nullptr) {
            throw HostError(path + ": not a module file (no MP_GetFactory)");
        }
        void* unknown = nullptr;
        if (entry(&unknown) != 0 || unknown == nullptr) {
            throw HostError(path + ": MP_GetFactory gave no factory");
        }
        void* factory = nullptr;
        if (static_cast<gmpi::IMpUnknown*>(unknown)->queryInterface(&gmpi::MP_IID_FACTORY2, &factory) != 0 ||
            factory == nullptr) {
            throw HostError(path + ": the factory offers no plugin creation");
        }
        moduleFactory = static_cast<gmpi::IMpFactory2*>(factory);
        documentBytes = library->document();
        if (documentBytes.empty()) {
            throw HostError(path + ": carries no description document");
        }
        try {
            descriptions = parseDescription(documentBytes);
        } catch (const HostError& e) {
            throw HostError(path + ": " + e.what());
        }
    } catch (...) {
        unload();
        throw;
    }
}

ModuleFile::~ModuleFile() { unload(); }

void ModuleFile::unload() {
    if (moduleFactory != nullptr) {
        moduleFactory->release();
        moduleFactory = nullptr;
    }
    library.reset();
}

const PluginDescription& ModuleFile::plugin(const std::string& id) const {
    for (const PluginDescription& description : descriptions) {
        if (description.id == id) {
            return description;
        }
    }
    throw HostError(path() + ": offers no plugin \"" + id + "\"");
}
