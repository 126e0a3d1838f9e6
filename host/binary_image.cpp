/*
 * Tells what a module file is and whether it is complete, by reading header fields straight from
 * its bytes. The kind is decided in one place from the leading bytes, and the full read, the quick
 * look for a loader's message and the check for a cut file all branch on it. The full read hands
 * the file to the ELF or the PE reader and lets their errors through as BinaryImageError, while
 * the check for a cut file answers with text, empty when it finds nothing to report.
 */
#include "host/binary_image.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/utf8_path.h"

namespace {

// A little-endian field of a file's bytes; bytes past the end read as 0.
std::uint64_t field(std::span<const std::uint8_t> bytes, std::uint64_t offset, int width) {
    // The first byte is the lowest: 50 45 00 00 read with width 4 gives 0x00004550.
    std::uint64_t value = 0;
    for (int i = 0; i < width && offset + static_cast<std::uint64_t>(i) < bytes.size(); ++i) {
        value |= static_cast<std::uint64_t>(bytes[offset + static_cast<std::uint64_t>(i)]) << (8 * i);
    }
    return value;
}

FileKind kindOf(std::span<const std::uint8_t> head) {
    if (head.size() >= 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') {
        return FileKind::Elf;
    }
    // The 0x40 bytes cover the DOS header, whose last field, at 0x3C, says where the PE header
    // starts. They also keep head.size() - 24 below from wrapping around.
    if (head.size() < 0x40 || head[0] != 'M' || head[1] != 'Z') {
        return FileKind::Other;
    }
    const std::uint64_t pe = field(head, 0x3C, 4);
    // 24 bytes are the signature (4) and the COFF file header (20), so the fields read below, up
    // to pe + 24, lie inside the head.
    if (pe > head.size() - 24 || field(head, pe, 4) != 0x00004550) { // "PE\0\0"
        return FileKind::Other;
    }
    constexpr std::uint64_t dll = 0x2000; // IMAGE_FILE_DLL
    constexpr std::uint64_t x64 = 0x8664; // IMAGE_FILE_MACHINE_AMD64
    // Tested before the machine, so a program is a PeProgram whatever processor it is for.
    if ((field(head, pe + 22, 2) & dll) == 0) {
        return FileKind::PeProgram;
    }
    return field(head, pe + 4, 2) == x64 ? FileKind::Pe64Dll : FileKind::Pe32Dll;
}

} // namespace

BinaryImage readBinaryImage(const std::string& path) {
    std::ifstream in(utf8Path(path), std::ios::binary);
    if (!in) {
        throw BinaryImageError(path + ": cannot be read");
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Only ELF is singled out here. Anything else, even a file that is no module at all, goes to
    // readPeImage, whose error then says what is wrong.
    if (kindOf(bytes) == FileKind::Elf) {
#if defined(_WIN32)
        throw BinaryImageError(path + ": an ELF file, which this Windows build does not read");
#else
        return readElfImage(path);
#endif
    }
    try {
        return readPeImage(bytes);
    } catch (const BinaryImageError& e) {
        // readPeImage sees bytes and no path, so the path is put in front here.
        throw BinaryImageError(path + ": " + e.what());
    }
}

FileKind fileKindOf(const std::string& path) {
    std::ifstream in(utf8Path(path), std::ios::binary);
    std::vector<std::uint8_t> head(4096);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    // Cut to what was really read, so that a short file is not judged by the zeros behind it. A
    // file that cannot be opened leaves an empty head, which is FileKind::Other.
    head.resize(static_cast<std::size_t>(in.gcount()));
    return kindOf(head);
}

std::string describe(FileKind kind) {
    switch (kind) {
    case FileKind::Elf: return "a Linux module (ELF)";
    case FileKind::Pe64Dll: return "a Windows DLL";
    case FileKind::Pe32Dll: return "a 32-bit DLL (module files are 64-bit)";
    case FileKind::PeProgram: return "a Windows program, not a DLL";
    case FileKind::Other: break;
    }
    return "not a DLL or ELF module";
}

std::string cutShort(const std::string& path) {
    std::error_code error;
    // The overload with an error code does not throw: a missing path counts as not regular and
    // gives the empty answer.
    if (!std::filesystem::is_regular_file(utf8Path(path), error)) {
        return {};
    }
    std::ifstream in(utf8Path(path), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::uint64_t size = bytes.size();
    const auto at = [&](std::uint64_t offset, int width) { return field(bytes, offset, width); };
    const auto past = [&](const std::string& what, std::uint64_t end) {
        return what + " ends at byte " + std::to_string(end) + " of a file of " + std::to_string(size) + " bytes";
    };
    switch (kindOf(bytes)) {
    case FileKind::Elf: {
        // The offsets below are those of the 64-bit layout, so a file of another class is left
        // without an answer.
        if (size < 64 || bytes[4] != 2) { // ELFCLASS64
            return {};
        }
        const std::uint64_t table = at(0x28, 8), entry = at(0x3A, 2), count = at(0x3C, 2);
        // The table itself comes first: past its end, at() would give zeros and the sections would
        // seem to fit.
        if (table + entry * count > size) {
            return past("the section table", table + entry * count);
        }
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t header = table + i * entry;
            constexpr std::uint64_t noBits = 8; // SHT_NOBITS: no bytes in the file
            const std::uint64_t end = at(header + 0x18, 8) + at(header + 0x20, 8);
            if (at(header + 4, 4) != noBits && end > size) {
                return past("section " + std::to_string(i), end);
            }
        }
        return {};
    }
    case FileKind::Pe64Dll:
    case FileKind::Pe32Dll:
    case FileKind::PeProgram: {
        const std::uint64_t pe = at(0x3C, 4), count = at(pe + 6, 2), optional = at(pe + 20, 2);
        // The section table follows the optional header, whose size varies: with pe at 128 and an
        // optional header of 240 bytes it starts at 392, and 5 entries of 40 bytes end at 592.
        const std::uint64_t table = pe + 24 + optional;
        if (table + 40 * count > size) {
            return past("the section table", table + 40 * count);
        }
        // The COFF symbols and their strings, where a file not stripped keeps them, after the sections.
        if (const std::uint64_t symbols = at(pe + 12, 4); symbols != 0) {
            // A symbol record takes 18 bytes, so 10 records from byte 8192 put the strings at
            // 8372. The strings open with their own length in 4 bytes, which must be present
            // before that length can be used.
            const std::uint64_t strings = symbols + 18 * at(pe + 16, 4);
            if (strings + 4 > size) {
                return past("the symbol table", strings + 4);
            }
            if (strings + at(strings, 4) > size) {
                return past("the symbols' strings", strings + at(strings, 4));
            }
        }
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t header = table + 40 * i;
            const std::uint64_t end = at(header + 20, 4) + at(header + 16, 4); // raw data: where, how long
            // A section without raw data takes no room in the file, so its offset is not judged.
            // Otherwise raw data at 1024 with a length of 7976 ends at 9000, past a file of 8192
            // bytes.
            if (at(header + 16, 4) != 0 && end > size) {
                // A name that fills all 8 bytes has no terminator, so exactly 8 are copied and
                // then cut at the first NUL, if there is one.
                std::string name(reinterpret_cast<const char*>(&bytes[header]), 8);
                name.resize(name.find('\0') == std::string::npos ? 8 : name.find('\0'));
                return past("section " + name, end);
            }
        }
        return {};
    }
    case FileKind::Other: break;
    }
    return {};
}
