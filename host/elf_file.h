#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gelf.h>
#include <libelf.h>

// An ELF file opened for reading its sections (Linux builds only), closed
// when this goes. Throws BinaryImageError when the file cannot be read or is
// no ELF file, or when its section names cannot be found.
class ElfFile {
public:
    explicit ElfFile(const std::string& path);
    ~ElfFile();
    ElfFile(const ElfFile&) = delete;
    ElfFile& operator=(const ElfFile&) = delete;

    // Every section with its name ("" when the name cannot be read) and its
    // header; data is null for a section without bytes in the file.
    void forEachSection(
        const std::function<void(std::string_view name, const GElf_Shdr& header, Elf_Data* data)>& each) const;
    // A string of the string table at that section index.
    const char* string(std::size_t section, std::size_t offset) const;

private:
    void closeFile();

    int fd = -1;
    Elf* elf = nullptr;
    std::size_t names = 0;
};

// The bytes of the named section; empty when there is none.
std::vector<std::uint8_t> readElfSection(const std::string& path, std::string_view name);
