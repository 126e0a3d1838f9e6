/*
 * Answers a plugin's output and sleep calls with minimal work, leaving running totals for the
 * caller to read afterwards.
 */
#pragma once

#include <cstdint>
#include <cstring>

#include "host/host_object.h"

// A host that folds every output into a checksum and does nothing else.
class NullHost final : public HostObject {
public:
    std::int32_t outputPinData(std::int32_t timestamp, std::int32_t pinId, std::int32_t size,
                               const void* bytes) noexcept override {
        // Zeroed first, so a 3-byte payload leaves the other five bytes 0; beyond 8 bytes the rest
        // is ignored.
        std::uint64_t word = 0;
        std::memcpy(&word, bytes, size < 8 ? static_cast<std::size_t>(size) : 8);
        // The multiplication makes the order of outputs count; unsigned overflow simply wraps.
        checksum = checksum * 31 + word + static_cast<std::uint64_t>(timestamp + pinId);
        ++outputs;
        return 0;
    }
    std::int32_t requestSleep() noexcept override {
        ++sleeps;
        return 0;
    }

    std::uint64_t checksum = 0;
    std::uint64_t outputs = 0;
    std::uint64_t sleeps = 0;
};
