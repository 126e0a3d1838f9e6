#pragma once

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <vector>

// MIDI bytes as a test failure shows them: "40 90 3C 00 ...".
inline void printHex(const std::vector<std::uint8_t>& bytes, std::ostream* os) {
    char hex[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(hex, sizeof hex, "%02X ", b);
        *os << hex;
    }
}
