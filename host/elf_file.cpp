/*
 * Opens an ELF file through libelf and walks its sections, with the descriptor and the libelf
 * handle held together for the object's lifetime. Names and data passed out belong to the open
 * handle, so a caller that needs them longer must copy them.
 */
#include "host/elf_file.h"

#include <fcntl.h>
#include <unistd.h>

#include "host/binary_image.h"

ElfFile::ElfFile(const std::string& path) {
    // libelf wants its version agreed before elf_begin, which fails otherwise.
    elf_version(EV_CURRENT);
    fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        throw BinaryImageError(path + ": cannot be read");
    }
    elf = elf_begin(fd, ELF_C_READ, nullptr);
    if (elf == nullptr || elf_kind(elf) != ELF_K_ELF) {
        // The destructor does not run when a constructor throws, so what is open so far is closed
        // by hand.
        closeFile();
        throw BinaryImageError(path + ": not an ELF file");
    }
    if (elf_getshdrstrndx(elf, &names) != 0) {
        closeFile();
        throw BinaryImageError(path + ": an ELF file without section names");
    }
}

ElfFile::~ElfFile() { closeFile(); }

void ElfFile::closeFile() {
    if (elf != nullptr) {
        // The handle goes before the descriptor it reads from.
        elf_end(elf);
        elf = nullptr;
    }
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

void ElfFile::forEachSection(
    const std::function<void(std::string_view name, const GElf_Shdr& header, Elf_Data* data)>& each) const {
    for (Elf_Scn* section = elf_nextscn(elf, nullptr); section != nullptr; section = elf_nextscn(elf, section)) {
        GElf_Shdr header;
        if (gelf_getshdr(section, &header) == nullptr) {
            continue;
        }
        const char* name = elf_strptr(elf, names, header.sh_name);
        each(name != nullptr ? name : "", header, elf_getdata(section, nullptr));
    }
}

const char* ElfFile::string(std::size_t section, std::size_t offset) const { return elf_strptr(elf, section, offset); }

std::vector<std::uint8_t> readElfSection(const std::string& path, std::string_view name) {
    std::vector<std::uint8_t> bytes;
    // The ElfFile is a temporary, gone after this statement, so the bytes are copied out. Of
    // several sections with this name, the first that has bytes is taken.
    ElfFile(path).forEachSection([&](std::string_view sectionName, const GElf_Shdr&, Elf_Data* data) {
        if (bytes.empty() && sectionName == name && data != nullptr && data->d_buf != nullptr) {
            const auto* first = static_cast<const std::uint8_t*>(data->d_buf);
            bytes.assign(first, first + data->d_size);
        }
    });
    return bytes;
}
