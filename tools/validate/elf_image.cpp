/*
 * Walks the section headers of an ELF file once with libelf and fills a BinaryImage: section
 * names, whether debug sections are present, the exported dynamic symbols and the libraries the
 * file needs. The descriptor and the libelf handle are both released before the image is returned.
 */
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include "host/host_error.h"
#include "tools/validate/binary_image.h"

BinaryImage readElfImage(const std::string& path) {
    // libelf requires this call before elf_begin.
    elf_version(EV_CURRENT);
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        throw HostError(path + ": cannot be read");
    }
    Elf* elf = elf_begin(fd, ELF_C_READ, nullptr);
    // elf_begin also gives a handle for files of other kinds, so the kind is tested as well, and
    // such a handle still has to be ended.
    if (elf == nullptr || elf_kind(elf) != ELF_K_ELF) {
        if (elf != nullptr) {
            elf_end(elf);
        }
        close(fd);
        throw HostError(path + ": not an ELF file");
    }
    BinaryImage image;
    image.format = BinaryImage::Format::Elf;
    std::size_t names = 0;
    elf_getshdrstrndx(elf, &names);
    // Starting from nullptr passes over the reserved section 0.
    for (Elf_Scn* section = elf_nextscn(elf, nullptr); section != nullptr; section = elf_nextscn(elf, section)) {
        GElf_Shdr header;
        if (gelf_getshdr(section, &header) == nullptr) {
            continue;
        }
        const char* name = elf_strptr(elf, names, header.sh_name);
        const std::string sectionName = name != nullptr ? name : "";
        image.sections.push_back(sectionName);
        if (sectionName.starts_with(".debug_")) {
            image.debugInformation = true;
        }
        Elf_Data* data = elf_getdata(section, nullptr);
        if (data == nullptr) {
            continue;
        }
        if (header.sh_type == SHT_DYNSYM) {
            // A table of 240 bytes with entries of 24 holds 10 symbols; an entry size of 0 counts
            // as none and avoids a division by zero.
            const std::size_t count = header.sh_entsize != 0 ? header.sh_size / header.sh_entsize : 0;
            for (std::size_t i = 0; i < count; ++i) {
                GElf_Sym symbol;
                // An undefined symbol is one this file wants from elsewhere, so it is no export.
                if (gelf_getsym(data, static_cast<int>(i), &symbol) == nullptr || symbol.st_shndx == SHN_UNDEF) {
                    continue;
                }
                const int binding = GELF_ST_BIND(symbol.st_info);
                const int type = GELF_ST_TYPE(symbol.st_info);
                if ((binding == STB_GLOBAL || binding == STB_WEAK || binding == STB_GNU_UNIQUE) &&
                    GELF_ST_VISIBILITY(symbol.st_other) == STV_DEFAULT && type != STT_SECTION && type != STT_FILE) {
                    // For symbol and dynamic tables sh_link is the index of the section holding
                    // their strings.
                    const char* symbolName = elf_strptr(elf, header.sh_link, symbol.st_name);
                    image.exports.push_back(symbolName != nullptr ? symbolName : "?");
                }
            }
        } else if (header.sh_type == SHT_DYNAMIC) {
            const std::size_t count = header.sh_entsize != 0 ? header.sh_size / header.sh_entsize : 0;
            for (std::size_t i = 0; i < count; ++i) {
                GElf_Dyn entry;
                if (gelf_getdyn(data, static_cast<int>(i), &entry) != nullptr && entry.d_tag == DT_NEEDED) {
                    const char* needed = elf_strptr(elf, header.sh_link, entry.d_un.d_val);
                    image.imports.push_back(needed != nullptr ? needed : "?");
                }
            }
        }
    }
    // Counts every symbol kept above, data objects as well as functions.
    image.exportedFunctions = static_cast<std::uint32_t>(image.exports.size());
    elf_end(elf);
    close(fd);
    return image;
}
