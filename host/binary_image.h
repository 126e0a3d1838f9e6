#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/host_error.h"

// A module file's headers that cannot be read: what is wrong, in one line.
class BinaryImageError : public HostError {
public:
    using HostError::HostError;
};

// What a module file's headers say of it, read from the file itself.
struct BinaryImage {
    enum class Format { Elf, Pe };
    Format format = Format::Elf;
    std::uint32_t exportedFunctions = 0; // PE: the export address table's length
    std::vector<std::string> exports;    // by name
    std::vector<std::string> imports;    // DLLs (PE) or needed libraries (ELF)
    std::vector<std::string> sections;
    bool debugInformation = false; // DWARF sections in the file itself
};

// Throws BinaryImageError for a file that is neither a 64-bit ELF nor a PE32+ file,
// or whose tables point outside it.
BinaryImage readPeImage(std::span<const std::uint8_t> file);
BinaryImage readElfImage(const std::string& path); // Linux builds only
BinaryImage readBinaryImage(const std::string& path);
