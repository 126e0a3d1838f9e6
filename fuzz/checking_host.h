#pragma once

#include <array>
#include <cstdint>

#include "host/host_object.h"
#include "midi/note_tracker.h"

// The host a module fuzz target gives its plugin: every output is checked as
// it comes (on MIDI Out, an 8-byte MIDI 2.0 channel voice message inside its
// block, a note of at most 127), and its notes and pedals are followed with
// the MIDI layer's NoteTracker. Options add what a module promises beyond
// that.
class CheckingHost final : public HostObject {
public:
    struct Promises {
        std::int32_t midiOut;      // the pin every output must be on
        bool inFrameOrder = false; // no output before the one before, within a block
        bool notesPair = false;    // no second note-on for a sounding pitch, no note-off for a silent one
        bool wellFormed = false;   // every output one message a receiver can take (midi::checkMessage)
    };

    explicit CheckingHost(Promises promises) : promises(promises) {}

    // Before each processBlock: the outputs that follow belong to a block this long.
    void beginBlock(std::int32_t count) {
        blockCount = count;
        lastTimestamp = 0;
    }

    std::int32_t requestSleep() noexcept override { return 0; }
    std::int32_t outputPinData(std::int32_t timestamp, std::int32_t pinId, std::int32_t size,
                               const void* bytes) noexcept override;

    const gmpi::midi::NoteTracker& notes() const { return tracker; }
    // The last hold pedal value sent on each group and channel, as it came:
    // for a module whose pedal is down at any value but 0.
    std::uint32_t pedalValue(int group, int channel) const { return pedals[group * 16 + channel]; }
    bool anyPedalValue() const;
    // All sound off (120) messages sent: the tracker ends a channel's notes
    // at them, which a module that passes them on need not count as ended.
    int allSoundOffs() const { return soundOffs; }

private:
    Promises promises;
    gmpi::midi::NoteTracker tracker;
    std::array<std::uint32_t, 16 * 16> pedals{};
    std::int32_t blockCount = 0;
    std::int32_t lastTimestamp = 0;
    int soundOffs = 0;
};
