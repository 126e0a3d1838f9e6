/*
 * Builds a BinaryImage from an ELF file in one pass over its sections. Each section's name is
 * recorded, and its type decides whether it also yields exported symbols, needed libraries or
 * symbol versions. Those three tables hold offsets instead of text, and the strings are looked up
 * in the section that the header's sh_link names.
 */
#include "host/binary_image.h"

#include <algorithm>
#include <string>
#include <vector>

#include "host/elf_file.h"

namespace {

// An entry size of 0 counts as no entries, which avoids a division by zero.
std::size_t entries(const GElf_Shdr& header) { return header.sh_entsize != 0 ? header.sh_size / header.sh_entsize : 0; }

void readExports(const ElfFile& file, const GElf_Shdr& header, Elf_Data* data, BinaryImage& image) {
    for (std::size_t i = 0; i < entries(header); ++i) {
        GElf_Sym symbol;
        // An undefined symbol is one this file takes from elsewhere, so it is no export.
        if (gelf_getsym(data, static_cast<int>(i), &symbol) == nullptr || symbol.st_shndx == SHN_UNDEF) {
            continue;
        }
        const int binding = GELF_ST_BIND(symbol.st_info);
        const int type = GELF_ST_TYPE(symbol.st_info);
        // What other modules can link to: a local symbol, or one with hidden, internal or
        // protected visibility, is left out.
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

// "GLIBCXX_3.4.29" as its family and numbers, to compare versions of one family.
std::pair<std::string, std::vector<int>> versionParts(const std::string& version) {
    // Split at the last underscore: "GLIBCXX_3.4.29" gives "GLIBCXX" and 3, 4, 29. Without an
    // underscore the whole text is the family and there are no numbers.
    const std::size_t underscore = version.rfind('_');
    std::vector<int> numbers;
    if (underscore == std::string::npos) {
        return {version, numbers};
    }
    std::size_t at = underscore + 1;
    while (at < version.size()) {
        const std::size_t dot = version.find('.', at);
        const std::string part = version.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
        // A part that is not a plain number counts as 0, so "GLIBC_PRIVATE" becomes family "GLIBC"
        // with 0 and ranks below "GLIBC_2.34".
        numbers.push_back(part.empty() || part.find_first_not_of("0123456789") != std::string::npos ? 0
                                                                                                    : std::stoi(part));
        at = dot == std::string::npos ? version.size() : dot + 1;
    }
    return {version.substr(0, underscore), numbers};
}

void readVersionsNeeded(const ElfFile& file, const GElf_Shdr& header, Elf_Data* data, BinaryImage& image) {
    // The records form two nested chains, libraries and the versions wanted of each. Each link is
    // a distance from the record that holds it, not from the start of the section, and a link of 0
    // ends its chain.
    std::size_t offset = 0;
    for (std::size_t n = 0; n < header.sh_info; ++n) {
        GElf_Verneed need;
        if (gelf_getverneed(data, static_cast<int>(offset), &need) == nullptr) {
            return;
        }
        const char* library = file.string(header.sh_link, need.vn_file);
        std::size_t auxOffset = offset + need.vn_aux;
        for (std::size_t a = 0; a < need.vn_cnt; ++a) {
            GElf_Vernaux aux;
            if (gelf_getvernaux(data, static_cast<int>(auxOffset), &aux) == nullptr) {
                // Gives up on this library's versions only; the outer loop still goes on to the
                // next library.
                break;
            }
            const char* version = file.string(header.sh_link, aux.vna_name);
            if (library != nullptr && version != nullptr) {
                const std::pair<std::string, std::vector<int>> parts = versionParts(version);
                const std::string& family = parts.first;
                const std::vector<int>& numbers = parts.second;
                auto newest =
                    std::find_if(image.newestVersions.begin(), image.newestVersions.end(), [&](const auto& e) {
                        return e.first == library && versionParts(e.second).first == family;
                    });
                if (newest == image.newestVersions.end()) {
                    image.newestVersions.emplace_back(library, version);
                } else if (versionParts(newest->second).second < numbers) {
                    newest->second = version;
                }
            }
            if (aux.vna_next == 0) {
                break;
            }
            auxOffset += aux.vna_next;
        }
        if (need.vn_next == 0) {
            return;
        }
        offset += need.vn_next;
    }
}

} // namespace

BinaryImage readElfImage(const std::string& path) {
    const ElfFile file(path);
    BinaryImage image;
    image.format = BinaryImage::Format::Elf;
    file.forEachSection([&](std::string_view name, const GElf_Shdr& header, Elf_Data* data) {
        // Recorded before the test for data, so that a section without any is still listed.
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
        } else if (header.sh_type == SHT_GNU_verneed) {
            readVersionsNeeded(file, header, data, image);
        }
    });
    // For ELF this is simply the number of names collected, so it must come after the pass over
    // the sections.
    image.exportedFunctions = static_cast<std::uint32_t>(image.exports.size());
    return image;
}
