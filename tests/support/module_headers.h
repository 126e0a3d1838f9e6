#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

// The first bytes of module files of either system: enough for what a
// loader or a reader of headers looks at first, nothing more.

// A PE file: "MZ", the PE signature at 0x80, the machine and characteristics.
inline std::vector<std::uint8_t> peHeaders(std::uint16_t machine = 0x8664, std::uint16_t characteristics = 0x2022) {
    std::vector<std::uint8_t> bytes(0x200, 0);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    bytes[0x3C] = 0x80;
    bytes[0x80] = 'P';
    bytes[0x81] = 'E';
    bytes[0x84] = static_cast<std::uint8_t>(machine);
    bytes[0x85] = static_cast<std::uint8_t>(machine >> 8);
    bytes[0x80 + 22] = static_cast<std::uint8_t>(characteristics);
    bytes[0x80 + 23] = static_cast<std::uint8_t>(characteristics >> 8);
    return bytes;
}

// A 64-bit ELF file's identification.
inline std::vector<std::uint8_t> elfHeaders() {
    std::vector<std::uint8_t> bytes(64, 0);
    const std::uint8_t ident[] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
    std::copy(std::begin(ident), std::end(ident), bytes.begin());
    return bytes;
}

// A module of the other system than this build's.
inline std::string otherSystemsModule() {
#if defined(_WIN32)
    const std::vector<std::uint8_t> bytes = elfHeaders();
#else
    const std::vector<std::uint8_t> bytes = peHeaders();
#endif
    return {bytes.begin(), bytes.end()};
}
