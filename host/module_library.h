#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The code of a module file, loaded as a host loads it (all symbols bound at
// once), unloaded when this object goes.
class ModuleLibrary {
public:
    using GetFactory = std::int32_t (*)(void** factory);

    // Throws HostError for a missing file or one the loader refuses.
    explicit ModuleLibrary(const std::string& path);
    ~ModuleLibrary();
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    // The path as given, for messages; the file itself is found by the
    // absolute path it had when loading began, so that a module which changes
    // the working directory as it loads cannot lose it.
    const std::string& path() const { return filePath; }
    const std::string& absolutePath() const { return fullPath; }
    // MP_GetFactory, or null when the file does not export it.
    GetFactory entry() const;
    // The loader's handle: an HMODULE on Windows, dlopen's handle elsewhere.
    void* handle() const { return loaded; }
    // The description document as the file carries it (resource "GMPXML" 1
    // of a DLL, section .gmpxml of an ELF file); empty when it has none.
    std::vector<std::uint8_t> document() const;

private:
    std::string filePath;
    std::string fullPath;
    void* loaded = nullptr;
};
