#pragma once

#include "arpeggiator/arpeggiator.h"

// What tests and fuzzers read of an arpeggiator's inner state; the class
// itself offers no such accessors.
class ArpeggiatorProbe {
public:
    struct State {
        std::int32_t currentNote;
        std::int32_t octaveIndex;
        std::int32_t soundingNote;
        bool upwards;
        bool holdPedal;
        bool holdSent;
    };

    static State state(const Arpeggiator& a) {
        return {a.currentNote, a.octaveIndex, a.soundingNote, a.upwards, a.holdPedal, a.holdSent};
    }
    static const gmpi::midi::NoteSet& held(const Arpeggiator& a) { return a.heldNotes; }
    static const gmpi::midi::NoteSet& keys(const Arpeggiator& a) { return a.keysDown; }
    static int mode(const Arpeggiator& a) { return a.pinMode.value; }
    // Notes that Mode Off let through and has not ended, by group and channel.
    static const gmpi::midi::NoteSet& forwarded(const Arpeggiator& a, int group, int channel) {
        return a.forwardedNotes[Arpeggiator::forwardedIndex(group, channel)];
    }
};
