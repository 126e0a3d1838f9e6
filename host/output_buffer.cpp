/*
 * Keeps each output as a small record plus a slice of one shared byte arena, both filled by push()
 * within their reserved capacity and emptied together by clear().
 */
#include "host/output_buffer.h"

#include <cassert>
#include <cstring>

OutputBuffer::OutputBuffer(std::size_t maxOutputs, std::size_t maxBytes) {
    records.reserve(maxOutputs);
    arena.reserve(maxBytes);
}

bool OutputBuffer::push(std::int32_t timestamp, std::int32_t pinId, std::int32_t size, const void* bytes) noexcept {
    const std::size_t length = (size > 0 && bytes != nullptr) ? static_cast<std::size_t>(size) : 0;
    // Within the reserved capacity neither push_back nor resize allocates.
    if (records.size() == records.capacity() || length > arena.capacity() - arena.size()) {
        // Nothing is stored on a drop: with 10 of 16 arena bytes used, a length of 7 exceeds the 6
        // left.
        ++droppedCount;
        return false;
    }
    const std::size_t offset = arena.size();
    arena.resize(offset + length);
    if (length > 0) {
        std::memcpy(arena.data() + offset, bytes, length);
    }
    records.push_back({timestamp, pinId, offset, length});
    return true;
}

void OutputBuffer::clear() noexcept {
    records.clear();
    arena.clear();
}

// The span points into the arena, so it must not be used after clear().
OutputBuffer::Output OutputBuffer::operator[](std::size_t index) const {
    assert(index < records.size());
    const Record& record = records[index];
    return {record.timestamp, record.pinId, std::span<const std::uint8_t>(arena.data() + record.offset, record.size)};
}
