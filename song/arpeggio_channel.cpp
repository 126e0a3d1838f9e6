/*
 * Decides which of a plugin's messages reach the arpeggio's one channel, and picks the channel
 * whose program and mix messages it follows.
 */
#include "song/arpeggio_channel.h"

#include "midi/midi1.h"

namespace midi1 = gmpi::midi1;

namespace {

namespace cc {
constexpr std::uint8_t bankMsb = 0;
constexpr std::uint8_t volume = 7;
constexpr std::uint8_t pan = 10;
constexpr std::uint8_t bankLsb = 32;
} // namespace cc

} // namespace

bool ArpeggioChannel::carries(std::span<const std::uint8_t> m) const noexcept {
    if (!midi1::isChannelMessage(m)) {
        return true;
    }
    // Bank selects count with the program, so a given program holds them back too.
    const bool program =
        midi1::kindOf(m[0]) == midi1::status::programChange ||
        (midi1::isControlChange(m) && (midi1::controllerOf(m) == cc::bankMsb || midi1::controllerOf(m) == cc::bankLsb));
    const bool mix =
        midi1::isControlChange(m) && (midi1::controllerOf(m) == cc::volume || midi1::controllerOf(m) == cc::pan);
    if (!program && !mix) {
        return true;
    }
    // With source 2 and a program given, channel 2's volume passes but its program change does
    // not.
    return midi1::channelOf(m) == source && !(program && programGiven);
}

int sourceChannel(const std::array<bool, 16>& heard, const std::array<bool, 16>& programs) noexcept {
    for (int channel = 0; channel < 16; ++channel) {
        if (heard[static_cast<std::size_t>(channel)] && programs[static_cast<std::size_t>(channel)]) {
            return channel;
        }
    }
    // No heard channel has a program: the lowest heard one serves, and 0 when nothing is heard.
    for (int channel = 0; channel < 16; ++channel) {
        if (heard[static_cast<std::size_t>(channel)]) {
            return channel;
        }
    }
    return 0;
}
