/*
 * Brings a module up in a fixed order: the library's code, then the factory its entry point hands
 * out, then the description document and its parsed plugins. A failure at any of these steps
 * becomes an exception, except that a lenient load turns document trouble into documentProblem.
 * The constructor's failure path and the destructor share unload(), which goes backwards because
 * the factory's code lives inside the library.
 */
#include "host/module_file.h"

#include "host/host_error.h"
#include "module/identifier_values.h"
#include "module/result_codes.h"

ModuleFile::ModuleFile(const std::string& path, const ModuleLoading& loading)
        : library(std::make_unique<ModuleLibrary>(path)) {
    // A constructor that throws gets no destructor call. Without this catch the library member
    // would still be unloaded, but with the factory never released.
    try {
        if (loading.loaded) {
            loading.loaded(*library);
        }
        openFactory();
        readDocument(loading.lenientDocument);
        // This holds for a lenient load too: with no descriptions read, a set onlyPlugin still
        // refuses the file.
        if (!loading.onlyPlugin.empty()) {
            std::erase_if(descriptions, [&](const PluginDescription& d) { return d.id != loading.onlyPlugin; });
            if (descriptions.empty()) {
                throw HostError(path + ": documents no plugin \"" + loading.onlyPlugin + "\"");
            }
        }
    } catch (...) {
        unload();
        throw;
    }
}

ModuleFile::~ModuleFile() { unload(); }

void ModuleFile::openFactory() {
    const ModuleLibrary::GetFactory entry = library->entry();
    if (entry == nullptr) {
        throw HostError(path() + ": not a module file (no MP_GetFactory)");
    }
    void* unknown = nullptr;
    if (entry(&unknown) != gmpi::MP_OK || unknown == nullptr) {
        throw HostError(path() + ": MP_GetFactory gave no factory");
    }
    // The newer interface when the factory has it; a failed query gives
    // nothing, whatever it wrote.
    auto* base = static_cast<gmpi::IMpUnknown*>(unknown);
    void* factory = nullptr;
    if (base->queryInterface(&gmpi::MP_IID_FACTORY2, &factory) == gmpi::MP_OK && factory != nullptr) {
        moduleFactory2 = static_cast<gmpi::IMpFactory2*>(factory);
        // Both pointers name one object under one reference, so unload() releases through
        // moduleFactory alone.
        moduleFactory = moduleFactory2;
        return;
    }
    factory = nullptr;
    if (base->queryInterface(&gmpi::MP_IID_FACTORY, &factory) != gmpi::MP_OK || factory == nullptr) {
        throw HostError(path() + ": the factory offers no plugin creation");
    }
    moduleFactory = static_cast<gmpi::IMpFactory*>(factory);
}

void ModuleFile::readDocument(bool lenient) {
    documentBytes = library->document();
    if (documentBytes.empty()) {
        if (!lenient) {
            throw HostError(path() + ": carries no description document");
        }
        documentProblem = "the file carries no description document";
        return;
    }
    // Only a HostError is softened by lenient. It leaves descriptions empty, since the assignment
    // never happens.
    try {
        descriptions = parseDescription(documentBytes);
    } catch (const HostError& e) {
        if (!lenient) {
            throw HostError(path() + ": " + e.what());
        }
        documentProblem = e.what();
    }
}

void ModuleFile::unload() {
    if (moduleFactory != nullptr) {
        // Must come before library.reset(), which may unmap the code this call runs.
        moduleFactory->release();
        moduleFactory = nullptr;
        moduleFactory2 = nullptr;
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
