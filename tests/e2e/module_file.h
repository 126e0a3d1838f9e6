#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "module/unknown.h"

// A built module file, loaded as a host loads it. Unloaded on destruction.
class ModuleFile {
public:
    explicit ModuleFile(const std::string& path);
    ~ModuleFile();
    ModuleFile(const ModuleFile&) = delete;
    ModuleFile& operator=(const ModuleFile&) = delete;

    bool loaded() const { return handle != nullptr; }
    // The factory through MP_GetFactory, or null.
    gmpi::IMpUnknown* factory() const;
    // The description document as the file carries it: resource "GMPXML" 1
    // on Windows, section .gmpxml of an ELF file.
    std::vector<std::uint8_t> descriptionDocument() const;

private:
    std::string path;
    void* handle = nullptr;
};

std::vector<std::uint8_t> readFile(const std::string& path);
