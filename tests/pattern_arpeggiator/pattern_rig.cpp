/*
 * Queues pin values and MIDI bytes as events at absolute frames, runs them block by block through
 * a fresh plugin instance, and pairs what it sent into notes. The setters only append and return
 * the rig, so calls chain in any frame order; play() sorts the queue. It has to run before notes()
 * and pitches(), which read the collected output and are empty without it.
 */
#include "tests/pattern_arpeggiator/pattern_rig.h"

#include <algorithm>
#include <optional>
#include <span>

#include "host/block_engine.h"
#include "host/plugin_instance.h"
#include "midi/note_message.h"
#include "midi/ump.h"
#include "pattern_arpeggiator/pattern_pins.h"

PatternRig::PatternRig(const std::string& path) : module(std::make_unique<ModuleFile>(path)) {
    for (const PinDescription& pin : module->plugins().at(0).pins) {
        if (pin.direction == PinDirection::In && pin.datatype != PinDatatype::Midi) {
            schedule.push_back(scheduledValue(0, pin.id, pin.initialValue()));
        }
    }
}

PatternRig& PatternRig::set(std::int32_t pin, std::int32_t value, std::int64_t frame) {
    schedule.push_back(scheduledValue(frame, pin, value));
    return *this;
}

PatternRig& PatternRig::midi(std::int64_t frame, std::initializer_list<std::uint8_t> bytes) {
    schedule.push_back(scheduledMidi(frame, PatternPin::MidiIn, std::span(bytes.begin(), bytes.size())));
    return *this;
}

// The channel, 0 to 15, is ORed into the low four bits of the status: channel 1 gives 0x91 and
// 0x81.
PatternRig& PatternRig::key(int note, std::int64_t down, std::int64_t up, int velocity, int channel) {
    const auto status = static_cast<std::uint8_t>(channel);
    midi(down, {static_cast<std::uint8_t>(0x90 | status), static_cast<std::uint8_t>(note),
                static_cast<std::uint8_t>(velocity)});
    if (up >= 0) {
        midi(up, {static_cast<std::uint8_t>(0x80 | status), static_cast<std::uint8_t>(note), 64});
    }
    return *this;
}

// From 480 with period 480 and high 240, two pulses rise at 480 and 960 and fall at 720 and 1200.
PatternRig& PatternRig::clock(std::int64_t first, int count, std::int64_t period, std::int64_t high) {
    for (int pulse = 0; pulse < count; ++pulse) {
        set(PatternPin::Clock, 1, first + pulse * period);
        set(PatternPin::Clock, 0, first + pulse * period + high);
    }
    return *this;
}

void PatternRig::play(std::int64_t frames, std::int32_t block) {
    // Stable, so events at one frame keep the order they were queued in: a set() at frame 0 stays
    // behind the constructor's default for the same pin.
    std::stable_sort(schedule.begin(), schedule.end(),
                     [](const ScheduledEvent& a, const ScheduledEvent& b) { return a.frame < b.frame; });
    PluginInstance plugin(*module, module->plugins().at(0));
    BlockEngine engine(plugin, schedule, busiestBlock(schedule, block));
    while (engine.position() < frames) {
        const BlockEngine::Block ran = engine.run(block);
        for (std::size_t i = 0; i < engine.outputs().size(); ++i) {
            const OutputBuffer::Output output = engine.outputs()[i];
            // Timestamps count from the block's start: 5 in a block from 128 is frame 133. The
            // empty braces zero the bytes, so a message shorter than 8 ends in zeros.
            Sent sent{ran.start + output.timestamp, {}};
            std::copy_n(output.bytes.begin(), std::min<std::size_t>(8, output.bytes.size()), sent.bytes.begin());
            outputs.push_back(sent);
        }
    }
}

std::vector<PatternRig::Note> PatternRig::notes() const {
    std::vector<Note> notes;
    for (const Sent& sent : outputs) {
        const std::optional<gmpi::midi::NoteMessage> read = gmpi::midi::noteMessageOf(sent.bytes);
        if (!read) {
            continue;
        }
        const int pitch = read->note, channel = read->channel.bits(), group = read->group.bits();
        if (read->on) {
            const gmpi::midi::message_view packet(sent.bytes.data(), 8);
            notes.push_back({pitch, sent.frame, -1, gmpi::midi::velocityOf(packet), channel, group});
        } else {
            // Ends the oldest open note of the same pitch, channel and group; a note-off that
            // matches none is dropped.
            for (Note& note : notes) {
                if (note.off < 0 && note.pitch == pitch && note.channel == channel && note.group == group) {
                    note.off = sent.frame;
                    break;
                }
            }
        }
    }
    return notes;
}

std::vector<int> PatternRig::pitches() const {
    std::vector<int> pitches;
    for (const Note& note : notes()) {
        pitches.push_back(note.pitch);
    }
    return pitches;
}
