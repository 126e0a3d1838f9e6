/*
 * Reads a file whole and picks its parser by the first four bytes: the ELF mark leads to
 * readElfImage, anything else, an empty file included, to readPeImage.
 */
#include "tools/validate/binary_image.h"

#include <fstream>
#include <iterator>

#include "host/host_error.h"
#include "host/utf8_path.h"

BinaryImage readBinaryImage(const std::string& path) {
    std::ifstream in(utf8Path(path), std::ios::binary);
    if (!in) {
        throw HostError(path + ": cannot be read");
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.size() >= 4 && bytes[0] == 0x7F && bytes[1] == 'E' && bytes[2] == 'L' && bytes[3] == 'F') {
#if defined(_WIN32)
        throw HostError(path + ": an ELF file, which this Windows build does not read");
#else
        return readElfImage(path);
#endif
    }
    // readPeImage is given bytes alone, so the path is put before its message here.
    try {
        return readPeImage(bytes);
    } catch (const HostError& e) {
        throw HostError(path + ": " + e.what());
    }
}
