#include "host/binary_image.h"

#include <fstream>
#include <iterator>

#include "host/utf8_path.h"

BinaryImage readBinaryImage(const std::string& path) {
    std::ifstream in(utf8Path(path), std::ios::binary);
    if (!in) {
        throw BinaryImageError(path + ": cannot be read");
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.size() >= 4 && bytes[0] == 0x7F && bytes[1] == 'E' && bytes[2] == 'L' && bytes[3] == 'F') {
#if defined(_WIN32)
        throw BinaryImageError(path + ": an ELF file, which this Windows build does not read");
#else
        return readElfImage(path);
#endif
    }
    try {
        return readPeImage(bytes);
    } catch (const BinaryImageError& e) {
        throw BinaryImageError(path + ": " + e.what());
    }
}

FileKind fileKindOf(const std::string& path) {
    std::ifstream in(utf8Path(path), std::ios::binary);
    std::vector<std::uint8_t> head(4096);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    const auto at = [&](std::size_t offset, std::size_t bytes) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < bytes; ++i) {
            value |= static_cast<std::uint32_t>(head[offset + i]) << (8 * i);
        }
        return value;
    };
    if (head.size() >= 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') {
        return FileKind::Elf;
    }
    if (head.size() < 0x40 || head[0] != 'M' || head[1] != 'Z') {
        return FileKind::Other;
    }
    const std::size_t pe = at(0x3C, 4);
    if (pe > head.size() - 24 || at(pe, 4) != 0x00004550) { // "PE\0\0"
        return FileKind::Other;
    }
    constexpr std::uint32_t dll = 0x2000; // IMAGE_FILE_DLL
    constexpr std::uint32_t x64 = 0x8664; // IMAGE_FILE_MACHINE_AMD64
    const bool isDll = (at(pe + 22, 2) & dll) != 0;
    if (!isDll) {
        return FileKind::PeProgram;
    }
    return at(pe + 4, 2) == x64 ? FileKind::Pe64Dll : FileKind::Pe32Dll;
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
