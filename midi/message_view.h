#pragma once

#include <cstdint>

namespace gmpi::midi {

// A non-owning view of one MIDI message. The bytes are valid only during the
// call that receives the view; a receiver that keeps a message copies it.
class message_view {
public:
    constexpr message_view() = default;
    constexpr message_view(const std::uint8_t* data, std::int32_t count) noexcept : bytes(data), count(count) {}

    constexpr const std::uint8_t* data() const noexcept { return bytes; }
    // Built from a signed 32-bit count; readers take it back as one.
    constexpr std::int64_t size() const noexcept { return count; }
    constexpr std::int32_t count32() const noexcept { return static_cast<std::int32_t>(count); }
    constexpr std::uint8_t operator[](std::int64_t i) const noexcept { return bytes[i]; }

private:
    const std::uint8_t* bytes = nullptr;
    std::int64_t count = 0;
};

} // namespace gmpi::midi
