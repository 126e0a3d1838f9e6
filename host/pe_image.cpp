// The few PE32+ tables a module check needs, read with bounds checked at
// every step: the file is whatever the user named.
#include <cstring>

#include "host/binary_image.h"

namespace {

// Every read of the file's bytes goes through here, so offsets computed from the file's own fields
// need no check before they are passed in.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> file) : file(file) {}

    template <typename T>
    T at(std::size_t offset) const {
        // Testing offset first keeps the subtraction from wrapping. In a 100-byte file a four-byte
        // read at 96 passes, while at 97 only 3 bytes remain and it throws.
        if (offset > file.size() || sizeof(T) > file.size() - offset) {
            throw BinaryImageError("a PE table points outside the file");
        }
        // Copied rather than read through a cast pointer, as the offset may not be aligned for T.
        T value;
        std::memcpy(&value, file.data() + offset, sizeof value);
        return value;
    }
    // Needs a terminating zero: reaching the end of the file or gathering most characters without
    // one throws.
    std::string string(std::size_t offset, std::size_t most = 4096) const {
        std::string text;
        for (std::size_t i = offset; i < file.size() && text.size() < most; ++i) {
            if (file[i] == 0) {
                return text;
            }
            text.push_back(static_cast<char>(file[i]));
        }
        throw BinaryImageError("a PE name runs past the end of the file");
    }

private:
    std::span<const std::uint8_t> file;
};

struct Section {
    std::string name;
    std::uint32_t virtualAddress, virtualSize, rawOffset, rawSize;
};

// Turns an address in the loaded image into a file offset. With a section at address 0x1000 and
// raw offset 0x400, rva 0x1234 gives 0x634. The first section that covers the address wins, and
// the result is checked against the file only when Reader uses it.
std::size_t offsetOf(const std::vector<Section>& sections, std::uint32_t rva) {
    for (const Section& section : sections) {
        const std::uint32_t extent = std::max(section.virtualSize, section.rawSize);
        if (rva >= section.virtualAddress && rva - section.virtualAddress < extent) {
            return section.rawOffset + (rva - section.virtualAddress);
        }
    }
    throw BinaryImageError("a PE address lies in no section");
}

// Where the headers are: the COFF header, the optional header and its
// data directories.
struct Headers {
    std::size_t coff;
    std::size_t optional;
    std::uint16_t sectionCount;
    std::uint32_t symbolTable, symbolCount;
    std::uint16_t optionalSize;
    std::uint32_t directoryCount;
};

Headers readHeaders(const Reader& r, std::size_t size) {
    if (size < 64 || r.at<std::uint16_t>(0) != 0x5A4D) {
        throw BinaryImageError("not a PE file");
    }
    // The field at 0x3C locates the PE signature, and the rest follows from it: a signature at
    // 0x80 puts the COFF header at 0x84 and the optional header at 0x98.
    const std::uint32_t pe = r.at<std::uint32_t>(0x3C);
    if (r.at<std::uint32_t>(pe) != 0x00004550) {
        throw BinaryImageError("not a PE file");
    }
    Headers h{};
    h.coff = pe + 4;
    h.sectionCount = r.at<std::uint16_t>(h.coff + 2);
    h.symbolTable = r.at<std::uint32_t>(h.coff + 8);
    h.symbolCount = r.at<std::uint32_t>(h.coff + 12);
    h.optionalSize = r.at<std::uint16_t>(h.coff + 16);
    h.optional = h.coff + 20;
    if (r.at<std::uint16_t>(h.optional) != 0x20B) {
        throw BinaryImageError("not a 64-bit (PE32+) file");
    }
    h.directoryCount = r.at<std::uint32_t>(h.optional + 108);
    return h;
}

// A data directory's address and size; zeros when the file has none there.
std::pair<std::uint32_t, std::uint32_t> directory(const Reader& r, const Headers& h, std::uint32_t index) {
    // The file declares how many directories it has, so an index past that count must not be read:
    // those bytes belong to whatever follows.
    if (index >= h.directoryCount) {
        return {0, 0};
    }
    return {r.at<std::uint32_t>(h.optional + 112 + 8 * index), r.at<std::uint32_t>(h.optional + 116 + 8 * index)};
}

std::vector<Section> readSections(const Reader& r, const Headers& h) {
    std::vector<Section> sections;
    // The section table starts after the optional header's declared size, which varies with the
    // number of directories.
    const std::size_t table = h.optional + h.optionalSize;
    for (std::uint16_t i = 0; i < h.sectionCount; ++i) {
        const std::size_t at = table + 40u * i;
        // A name of exactly eight characters has no terminator in the file; the ninth byte stays
        // zero to end it.
        char raw[9] = {};
        for (int k = 0; k < 8; ++k) {
            raw[k] = static_cast<char>(r.at<std::uint8_t>(at + static_cast<std::size_t>(k)));
        }
        std::string name = raw;
        // A long name lives in the string table after the symbols: "/offset".
        if (name.size() > 1 && name[0] == '/' && h.symbolTable != 0 &&
            name.find_first_not_of("0123456789", 1) == std::string::npos) {
            // Symbol records take 18 bytes each and the strings follow directly. A symbol table at
            // 1000 with 10 symbols puts them at 1180, so "/4" is read at 1184.
            const std::size_t strings = h.symbolTable + 18ull * h.symbolCount;
            name = r.string(strings + std::stoul(name.substr(1))); // at most seven digits
        }
        // The file stores each size before its address or offset, the reverse of Section's field
        // order, hence the crossed offsets.
        sections.push_back({name, r.at<std::uint32_t>(at + 12), r.at<std::uint32_t>(at + 8),
                            r.at<std::uint32_t>(at + 20), r.at<std::uint32_t>(at + 16)});
    }
    return sections;
}

void readExports(const Reader& r, const std::vector<Section>& sections, std::uint32_t rva, BinaryImage& image) {
    const std::size_t at = offsetOf(sections, rva);
    // Counts exported functions with or without a name, so it can exceed the number of names
    // gathered below.
    image.exportedFunctions = r.at<std::uint32_t>(at + 20);
    const auto names = r.at<std::uint32_t>(at + 24);
    const auto nameTable = r.at<std::uint32_t>(at + 32);
    // Names past the first 65536 are left out without an error. Each table entry is itself an
    // image address, so it needs its own offsetOf() before the string can be read.
    for (std::uint32_t i = 0; i < names && i < 65536; ++i) {
        image.exports.push_back(
            r.string(offsetOf(sections, r.at<std::uint32_t>(offsetOf(sections, nameTable) + 4ull * i))));
    }
}

void readImports(const Reader& r, const std::vector<Section>& sections, std::uint32_t rva, BinaryImage& image) {
    // The table has no count: 20-byte descriptors run until one whose name address is zero. The
    // cap below stops a table that lacks this end, throwing at the 4097th name.
    for (std::size_t at = offsetOf(sections, rva);; at += 20) {
        const auto name = r.at<std::uint32_t>(at + 12);
        if (name == 0) {
            break;
        }
        image.imports.push_back(r.string(offsetOf(sections, name)));
        if (image.imports.size() > 4096) {
            throw BinaryImageError("the PE import table does not end");
        }
    }
}

} // namespace

BinaryImage readPeImage(std::span<const std::uint8_t> file) {
    const Reader r(file);
    const Headers headers = readHeaders(r, file.size());
    BinaryImage image;
    image.format = BinaryImage::Format::Pe;
    const std::vector<Section> sections = readSections(r, headers);
    for (const Section& section : sections) {
        image.sections.push_back(section.name);
        // Relies on readSections() having resolved long names: ".debug_info" has 11 characters and
        // would otherwise appear as a slash and a number.
        if (section.name.starts_with(".debug_")) {
            image.debugInformation = true;
        }
    }
    // Directory 0 holds the exports and 1 the imports. A file without either is accepted, and its
    // lists stay empty.
    if (const auto [rva, size] = directory(r, headers, 0); rva != 0 && size != 0) {
        readExports(r, sections, rva, image);
    }
    if (const auto [rva, size] = directory(r, headers, 1); rva != 0 && size != 0) {
        readImports(r, sections, rva, image);
    }
    return image;
}
