// The few PE32+ tables a module check needs, read with bounds checked at
// every step: the file is whatever the user named.
#include <cstring>

#include "host/host_error.h"
#include "tools/validate/binary_image.h"

namespace {

// Every table read in readPeImage goes through here, so an offset taken from the file needs no
// check of its own: a bad one ends in HostError.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> file) : file(file) {}

    template <typename T>
    T at(std::size_t offset) const {
        // The remaining length is found by subtraction, since offset + sizeof(T) could wrap for a
        // huge offset. In a 100-byte file, a four-byte read at 98 finds 2 bytes left and throws.
        if (offset > file.size() || sizeof(T) > file.size() - offset) {
            throw HostError("a PE table points outside the file");
        }
        T value;
        // Copied rather than cast, because an offset from the file need not be aligned for T.
        std::memcpy(&value, file.data() + offset, sizeof value);
        return value;
    }
    // Gives the bytes before the first zero. Text that reaches most bytes without one is refused
    // like text cut off by the end of the file.
    std::string string(std::size_t offset, std::size_t most = 4096) const {
        std::string text;
        for (std::size_t i = offset; i < file.size() && text.size() < most; ++i) {
            if (file[i] == 0) {
                return text;
            }
            text.push_back(static_cast<char>(file[i]));
        }
        throw HostError("a PE name runs past the end of the file");
    }

private:
    std::span<const std::uint8_t> file;
};

struct Section {
    std::string name;
    std::uint32_t virtualAddress, virtualSize, rawOffset, rawSize;
};

// Turns an address in the loaded image into a file offset; the first section that covers it wins.
// With virtualAddress 0x1000 and rawOffset 0x400, rva 0x1010 gives 0x410. The result is not
// compared with the file size here: that is left to Reader.
std::size_t offsetOf(const std::vector<Section>& sections, std::uint32_t rva) {
    for (const Section& section : sections) {
        const std::uint32_t extent = std::max(section.virtualSize, section.rawSize);
        if (rva >= section.virtualAddress && rva - section.virtualAddress < extent) {
            return section.rawOffset + (rva - section.virtualAddress);
        }
    }
    throw HostError("a PE address lies in no section");
}

} // namespace

BinaryImage readPeImage(std::span<const std::uint8_t> file) {
    const Reader r(file);
    if (file.size() < 64 || r.at<std::uint16_t>(0) != 0x5A4D) {
        throw HostError("not a PE file");
    }
    const std::uint32_t pe = r.at<std::uint32_t>(0x3C);
    if (r.at<std::uint32_t>(pe) != 0x00004550) {
        throw HostError("not a PE file");
    }
    const std::size_t coff = pe + 4;
    const auto sectionCount = r.at<std::uint16_t>(coff + 2);
    const auto symbolTable = r.at<std::uint32_t>(coff + 8);
    const auto symbolCount = r.at<std::uint32_t>(coff + 12);
    const auto optionalSize = r.at<std::uint16_t>(coff + 16);
    const std::size_t optional = coff + 20;
    if (r.at<std::uint16_t>(optional) != 0x20B) {
        throw HostError("not a 64-bit (PE32+) file");
    }
    const auto directoryCount = r.at<std::uint32_t>(optional + 108);
    // An index past the declared count reads as {0, 0}, which the callers below take as an absent
    // table. Entries are eight bytes, so index 1 is read at optional + 120 and + 124.
    auto directory = [&](std::uint32_t index) -> std::pair<std::uint32_t, std::uint32_t> {
        if (index >= directoryCount) {
            return {0, 0};
        }
        return {r.at<std::uint32_t>(optional + 112 + 8 * index), r.at<std::uint32_t>(optional + 116 + 8 * index)};
    };

    BinaryImage image;
    image.format = BinaryImage::Format::Pe;
    std::vector<Section> sections;
    const std::size_t table = optional + optionalSize;
    for (std::uint16_t i = 0; i < sectionCount; ++i) {
        const std::size_t at = table + 40u * i;
        // The ninth byte stays zero, so a name that fills all eight still ends.
        char raw[9] = {};
        for (int k = 0; k < 8; ++k) {
            raw[k] = static_cast<char>(r.at<std::uint8_t>(at + static_cast<std::size_t>(k)));
        }
        std::string name = raw;
        // A long name lives in the string table after the symbols: "/offset".
        if (name.size() > 1 && name[0] == '/' && symbolTable != 0 &&
            name.find_first_not_of("0123456789", 1) == std::string::npos) {
            // Symbol records take 18 bytes each. With symbolTable 1000 and symbolCount 10 the
            // strings start at 1180, and "/4" is read at 1184.
            const std::size_t strings = symbolTable + 18ull * symbolCount;
            name = r.string(strings + std::stoul(name.substr(1))); // at most seven digits
        }
        // Follows the member order of Section, not the file's: the address at 12 comes before the
        // size at 8.
        sections.push_back({name, r.at<std::uint32_t>(at + 12), r.at<std::uint32_t>(at + 8), r.at<std::uint32_t>(at + 20),
                            r.at<std::uint32_t>(at + 16)});
        image.sections.push_back(name);
        if (name.starts_with(".debug_")) {
            image.debugInformation = true;
        }
    }

    if (const auto [rva, size] = directory(0); rva != 0 && size != 0) {
        const std::size_t at = offsetOf(sections, rva);
        // Counts functions, while exports below holds names, so the two can differ.
        image.exportedFunctions = r.at<std::uint32_t>(at + 20);
        const auto names = r.at<std::uint32_t>(at + 24);
        const auto nameTable = r.at<std::uint32_t>(at + 32);
        for (std::uint32_t i = 0; i < names && i < 65536; ++i) {
            // Two translations: one finds the table of name addresses, the other the name that
            // entry i points to.
            image.exports.push_back(r.string(offsetOf(sections, r.at<std::uint32_t>(offsetOf(sections, nameTable) + 4ull * i))));
        }
    }
    if (const auto [rva, size] = directory(1); rva != 0 && size != 0) {
        // The walk ends at a record whose name address is zero; the directory's size is not used
        // as a limit.
        for (std::size_t at = offsetOf(sections, rva);; at += 20) {
            const auto name = r.at<std::uint32_t>(at + 12);
            if (name == 0) {
                break;
            }
            image.imports.push_back(r.string(offsetOf(sections, name)));
            if (image.imports.size() > 4096) {
                throw HostError("the PE import table does not end");
            }
        }
    }
    return image;
}
