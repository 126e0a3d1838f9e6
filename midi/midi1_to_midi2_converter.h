#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "midi/message_view.h"

namespace gmpi::midi {

// Turns MIDI 1.0 messages into MIDI 2.0 messages, one input message per
// call; input already in UMP form passes through. Every output goes at once
// to the sink with the input's timestamp, as a view of a local buffer.
class Midi1ToMidi2Converter {
public:
    using Sink = std::function<void(message_view, int)>;

    // How 7- and 14-bit values grow to 16 and 32 bits. Multiply: by 65535/127
    // and 2^30/127 in single precision (the first module's scaling: a
    // velocity of 64 is 0x8101). MinCentreMax: MIDI 2.0's, the bits shifted
    // up and the low ones repeated above the centre (64 is 0x8000), the
    // scaling the kit offers every other module (scaleUpBits).
    enum class Upscaling { Multiply, MinCentreMax };

    // The sink's target should carry no more than a pointer, so that the
    // function object holds it inline and nothing is allocated.
    explicit Midi1ToMidi2Converter(Sink sink, Upscaling upscaling = Upscaling::Multiply);

    // Allocates nothing; reads nothing beyond the view's count.
    void processMidi(message_view message, std::int32_t timestamp);

    static constexpr std::uint16_t noParameter = 0xFFFF;

    struct Scaled; // every byte value's 16-bit velocity and 32-bit value, by one Upscaling

    std::uint16_t registeredParameter(int channel) const { return registeredParameterNumber[channel]; }
    std::uint16_t dataEntry() const { return dataEntryValue; }

private:
    [[gnu::noinline]] void otherChannelMessage(std::uint8_t statusNibble, std::uint8_t channel, std::uint8_t d1,
                                               std::uint8_t d2, std::int32_t timestamp);
    void controlChange(std::uint8_t channel, std::uint8_t controller, std::uint8_t value, std::int32_t timestamp);
    void dataEntryMessage(std::uint8_t channel, std::int32_t timestamp);
    [[gnu::noinline]] void systemExclusive(message_view message, std::int32_t timestamp);

    Sink sink;
    const Scaled* scaled;
    Upscaling upscaling;
    // Per channel; 0xFFFF while none is selected.
    std::array<std::uint16_t, 16> registeredParameterNumber;
    std::array<std::uint16_t, 16> nonRegisteredParameterNumber;
    // One value for all sixteen channels: an MSB given on one channel is part
    // of the next data entry on any other.
    std::uint16_t dataEntryValue = 0;
};

} // namespace gmpi::midi
