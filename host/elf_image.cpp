#include "host/binary_image.h"
#include "host/elf_file.h"

namespace {

std::size_t entries(const GElf_Shdr& header) { return header.sh_entsize != 0 ? header.sh_size / header.sh_entsize : 0; }

void readExports(const ElfFile& file, const GElf_Shdr& header, Elf_Data* data, BinaryImage& image) {
    for (std::size_t i = 0; i < entries(header); ++i) {
        GElf_Sym symbol;
        if (gelf_getsym(data, static_cast<int>(i), &symbol) == nullptr || symbol.st_shndx == SHN_UNDEF) {
            continue;
        }
        const int binding = GELF_ST_BIND(symbol.st_info);
        const int type = GELF_ST_TYPE(symbol.st_info);
        if ((binding == STB_GLOBAL || binding == STB_WEAK || binding == STB_GNU_UNIQUE) &&
            GELF_ST_VISIBILITY(symbol.st_other) == STV_DEFAULT && type != STT_SECTION && type != STT_FILE) {
            const char* name = file.string(header.sh_link, symbol.st_name);
            image.exports.push_back(name != nullptr ? name : "?");
        }
    }
}

void readNeeded(const ElfFile& file, const GElf_Shdr& header, Elf_Data* data, BinaryImage& image) {
    for (std::size_t i = 0; i < entries(header); ++i) {
        GElf_Dyn entry;
        if (gelf_getdyn(data, static_cast<int>(i), &entry) != nullptr && entry.d_tag == DT_NEEDED) {
            const char* needed = file.string(header.sh_link, entry.d_un.d_val);
            image.imports.push_back(needed != nullptr ? needed : "?");
        }
    }
}

} // namespace

BinaryImage readElfImage(const std::string& path) {
    const ElfFile file(path);
    BinaryImage image;
    image.format = BinaryImage::Format::Elf;
    file.forEachSection([&](std::string_view name, const GElf_Shdr& header, Elf_Data* data) {
        image.sections.emplace_back(name);
        if (name.starts_with(".debug_")) {
            image.debugInformation = true;
        }
        if (data == nullptr) {
            return;
        }
        if (header.sh_type == SHT_DYNSYM) {
            readExports(file, header, data, image);
        } else if (header.sh_type == SHT_DYNAMIC) {
            readNeeded(file, header, data, image);
        }
    });
    image.exportedFunctions = static_cast<std::uint32_t>(image.exports.size());
    return image;
}
