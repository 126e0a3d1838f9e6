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
