#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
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
    // ELF: each needed library's newest symbol version of each family
    // ("libstdc++.so.6", "GLIBCXX_3.4.29"), from the version references.
    std::vector<std::pair<std::string, std::string>> newestVersions;
    std::vector<std::string> sections;
    bool debugInformation = false; // DWARF sections in the file itself
};

// Throws BinaryImageError for a file that is neither a 64-bit ELF nor a PE32+ file,
// or whose tables point outside it.
BinaryImage readPeImage(std::span<const std::uint8_t> file);
BinaryImage readElfImage(const std::string& path); // Linux builds only
BinaryImage readBinaryImage(const std::string& path);

// What a file is, from its first bytes, for a loader that could not load it:
// a 64-bit module of either system, a 32-bit DLL, a Windows program, or
// none of these (also a file that cannot be read).
enum class FileKind { Elf, Pe64Dll, Pe32Dll, PeProgram, Other };
FileKind fileKindOf(const std::string& path);
// The kind in words: "a Linux module (ELF)", "a Windows DLL", ...
std::string describe(FileKind kind);

// Empty when every section the headers of a 64-bit ELF or PE file name lies
// inside it, else how the file was cut short ("section .text ends at byte
// 9000 of a file of 8192 bytes"): a file cut in a copy may still load.
std::string cutShort(const std::string& path);
