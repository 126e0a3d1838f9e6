#pragma once

#include <array>
#include <cstdint>
#include <span>

// What of a plugin's output the arpeggio's one channel carries. The plugin
// passes its heard channels' other messages on, and on one channel the
// programs, bank selects, volumes and pans of several parts would pile up,
// the last one winning. Those go only from the channel the arpeggio plays
// from, and its program only when none is given (--program wins); whatever
// else the plugin sends (its notes, the pedal, bend, pressure) goes as it is.
class ArpeggioChannel {
public:
    // source: the channel (0 to 15) the arpeggio plays from.
    ArpeggioChannel(int source, bool programGiven) noexcept : source(source), programGiven(programGiven) {}

    bool carries(std::span<const std::uint8_t> message) const noexcept;

private:
    int source;
    bool programGiven;
};

// The channel the arpeggio plays from, among the heard (by channel, 0 to
// 15): the lowest with a program change in `programs`, else the lowest heard.
int sourceChannel(const std::array<bool, 16>& heard, const std::array<bool, 16>& programs) noexcept;
