#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <vector>

#include "midi/message_view.h"
#include "midi/midi1.h"

namespace gmpi::midi {

// One MIDI message that owns its bytes, to keep and copy as a value: up to
// eight bytes inside (every MIDI 1.0 message but system exclusive, and 32-
// and 64-bit Universal MIDI Packets), longer ones on the heap. A song of a
// million notes is then millions of these without an allocation each.
class MessageBytes {
public:
    static constexpr std::size_t inlineCapacity = 8;

    MessageBytes() noexcept = default;
    MessageBytes(std::span<const std::uint8_t> bytes) { assign(bytes.data(), bytes.size()); }
    MessageBytes(const std::vector<std::uint8_t>& bytes) { assign(bytes.data(), bytes.size()); }
    MessageBytes(std::initializer_list<std::uint8_t> bytes) { assign(bytes.begin(), bytes.size()); }
    MessageBytes(const midi1::Message& message) { assign(message.bytes.data(), message.size); }

    MessageBytes(const MessageBytes& other) { assign(other.data(), other.size()); }
    MessageBytes(MessageBytes&& other) noexcept : count(other.count) {
        std::memcpy(storage, other.storage, sizeof storage);
        other.count = 0;
    }
    MessageBytes& operator=(const MessageBytes& other) {
        if (this != &other) {
            MessageBytes copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    MessageBytes& operator=(MessageBytes&& other) noexcept {
        if (this != &other) {
            release();
            count = other.count;
            std::memcpy(storage, other.storage, sizeof storage);
            other.count = 0;
        }
        return *this;
    }
    ~MessageBytes() { release(); }

    std::size_t size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    const std::uint8_t* data() const noexcept { return onHeap() ? heap() : storage; }
    std::uint8_t* data() noexcept { return onHeap() ? heap() : storage; }
    const std::uint8_t* begin() const noexcept { return data(); }
    const std::uint8_t* end() const noexcept { return data() + count; }
    std::uint8_t operator[](std::size_t i) const noexcept { return data()[i]; }
    std::uint8_t& operator[](std::size_t i) noexcept { return data()[i]; }

    operator std::span<const std::uint8_t>() const noexcept { return {data(), count}; }
    message_view view() const noexcept { return {data(), static_cast<std::int32_t>(count)}; }

    friend bool operator==(const MessageBytes& a, const MessageBytes& b) noexcept {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    bool onHeap() const noexcept { return count > inlineCapacity; }
    std::uint8_t* heap() const noexcept {
        std::uint8_t* pointer = nullptr;
        std::memcpy(&pointer, storage, sizeof pointer);
        return pointer;
    }
    void assign(const std::uint8_t* bytes, std::size_t size) {
        count = static_cast<std::uint32_t>(size);
        if (onHeap()) {
            std::uint8_t* pointer = new std::uint8_t[size];
            std::memcpy(storage, &pointer, sizeof pointer);
        }
        if (size != 0) {
            std::memcpy(data(), bytes, size);
        }
    }
    void release() noexcept {
        if (onHeap()) {
            delete[] heap();
        }
        count = 0;
    }

    // The bytes themselves, or past inlineCapacity the pointer to them.
    std::uint32_t count = 0;
    std::uint8_t storage[inlineCapacity] = {};
    static_assert(sizeof(std::uint8_t*) <= inlineCapacity);
};

// Twelve bytes, aligned to four: a rendered output (a sample, a pin and
// this) is 24 bytes, a scheduled or timed event 32.
static_assert(sizeof(MessageBytes) == 12 && alignof(MessageBytes) == 4);

// The name kit 0.1 gave it.
using message_bytes [[deprecated("gmpi::midi::message_bytes is now gmpi::midi::MessageBytes")]] = MessageBytes;

} // namespace gmpi::midi
