#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "host/module_file.h"
#include "host/scheduled_event.h"

// The Pattern Arpeggiator through its module file, as a host drives it: the
// document's defaults first, then events at absolute frames, in blocks; what
// MIDI Out sent, and the notes it made of it.
class PatternRig {
public:
    explicit PatternRig(const std::string& path = PATTERN_ARPEGGIATOR_MODULE_PATH);

    PatternRig& set(std::int32_t pin, std::int32_t value, std::int64_t frame = 0);
    PatternRig& midi(std::int64_t frame, std::initializer_list<std::uint8_t> bytes);
    // A key as MIDI 1.0: struck at down, let go at up (never for -1).
    PatternRig& key(int note, std::int64_t down, std::int64_t up = -1, int velocity = 100, int channel = 0);
    // count Clock pulses from first, one a period, each high for `high` frames.
    PatternRig& clock(std::int64_t first, int count, std::int64_t period, std::int64_t high);

    struct Sent {
        std::int64_t frame;
        std::array<std::uint8_t, 8> bytes;
    };
    struct Note {
        int pitch;
        std::int64_t on;
        std::int64_t off; // -1: still sounding at the end
        std::uint16_t velocity;
        int channel;
        int group;
    };

    // Plays the schedule for `frames` frames in blocks of `block`; once.
    void play(std::int64_t frames, std::int32_t block = 64);
    const std::vector<Sent>& sent() const { return outputs; }
    // Every note, in the order of its note-on, with the note-off that ended it.
    std::vector<Note> notes() const;
    std::vector<int> pitches() const;

private:
    std::unique_ptr<ModuleFile> module; // movable, so a helper can hand a rig back
    std::vector<ScheduledEvent> schedule;
    std::vector<Sent> outputs;
};
