#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// What a plugin sends during one block. Its storage is reserved up front, so
// that taking an output inside the plugin's processBlock never allocates or
// throws; past the capacity an output is dropped and counted.
class OutputBuffer {
public:
    struct Output {
        std::int32_t timestamp; // within the block
        std::int32_t pinId;
        std::span<const std::uint8_t> bytes;
    };

    explicit OutputBuffer(std::size_t maxOutputs = 16384, std::size_t maxBytes = 1 << 20);

    // False when the output did not fit. A negative size or null bytes give
    // an output without bytes.
    bool push(std::int32_t timestamp, std::int32_t pinId, std::int32_t size, const void* bytes) noexcept;
    // Forgets the outputs, keeps the storage and the count of drops.
    void clear() noexcept;

    std::size_t size() const { return records.size(); }
    Output operator[](std::size_t index) const;
    // Outputs dropped since the buffer was made.
    std::uint64_t dropped() const { return droppedCount; }

private:
    struct Record {
        std::int32_t timestamp;
        std::int32_t pinId;
        std::size_t offset;
        std::size_t size;
    };

    std::vector<Record> records;
    std::vector<std::uint8_t> arena;
    std::uint64_t droppedCount = 0;
};
