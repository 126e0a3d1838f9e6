/*
 * Builds a repeatable performance in bars of 64 blocks, all of it in the constructor. The bar
 * number picks the chord, mode and octave, and the step within the bar decides which events a
 * block gets, so equal block counts give equal events. Messages passed by pointer have their bytes
 * in payloads, which lives as long as the lists.
 */
#include "tests/support/varied_run.h"

#include <memory>

#include "arpeggiator/arpeggiator_pins.h"

VariedRun::VariedRun(int blocks) {
    // A block adds at most two payloads, so this room means the outer vector never moves its
    // elements and the references from emplace_back stay valid.
    payloads.reserve(static_cast<std::size_t>(blocks) * 4);
    const std::uint8_t chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
    for (int block = 0; block < blocks; ++block) {
        auto list = std::make_unique<EventList>();
        // Block 200, for example, is step 8 of bar 3, since 3 * 64 = 192; there the pedal goes
        // down.
        const int bar = block / 64;
        const int step = block % 64;
        const std::uint8_t* chord = chords[bar % 4];
        if (step == 0) {
            list->value(0, ArpeggiatorPin::Mode, bar % 5);             // every mode, Off included
            // Bars 0 to 6 give -1, 2, 5, 1, 4, 0 and 3, and then the cycle repeats.
            list->value(0, ArpeggiatorPin::Octave, (bar * 3) % 7 - 1); // Octave in and out of its range
            for (int i = 0; i < 3; ++i) {
                const std::uint8_t on[3] = {0x90, chord[i], static_cast<std::uint8_t>(40 + 20 * i)};
                list->add(1, MpEventType::Midi, ArpeggiatorPin::MidiIn, {on[0], on[1], on[2]});
            }
        }
        if (step == 8 && bar % 3 == 0) {
            list->add(2, MpEventType::Midi, ArpeggiatorPin::MidiIn,
                      {0xB0, 64, 127}); // pedal down, keys released under it
        }
        if (step == 40) {
            for (int i = 0; i < 3; ++i) {
                list->add(3, MpEventType::Midi, ArpeggiatorPin::MidiIn, {0x80, chord[i], 0x40});
            }
        }
        if (step == 56) {
            list->add(0, MpEventType::Midi, ArpeggiatorPin::MidiIn, {0xB0, 64, 0});
        }
        if (step == 20) {
            auto& sysex =
                payloads.emplace_back(std::vector<std::uint8_t>{0xF0, 0x7E, 0x7F, 0x09, 0x01, 1, 2, 3, 4, 5, 6, 0xF7});
            list->midiByPointer(5, ArpeggiatorPin::MidiIn, sysex.data(), static_cast<std::int32_t>(sysex.size()));
            auto& ump = payloads.emplace_back(std::vector<std::uint8_t>{0x40, 0x90, 72, 0x00, 0x80, 0x00, 0x00, 0x00});
            list->midiByPointer(6, ArpeggiatorPin::MidiIn, ump.data(), 8);
            list->add(7, MpEventType::Midi, ArpeggiatorPin::MidiIn, {0x80, 72, 0x00});
            list->add(7, MpEventType::Midi, ArpeggiatorPin::MidiIn, {0xE0, 0x00, 0x50}); // pitch bend passes
        }
        // Step 32 raised the Clock and step 34 lowers it, so step 33 falls in between.
        if (step == 33 && bar % 2 == 1) {
            list->value(9, ArpeggiatorPin::Reset, 1); // Reset, with the Clock high
        }
        if (step == 34) {
            list->value(0, ArpeggiatorPin::Reset, 0);
        }
        if (step == 60 && bar % 4 == 3) {
            list->add(0, MpEventType::Midi, ArpeggiatorPin::MidiIn, {0xB0, 123, 0}); // all notes off
        }
        // Sixteenths: one Clock edge every two blocks, at varying offsets.
        if (step % 2 == 0) {
            // step is even here, so the level is high at 0, 4, 8 and low at 2, 6, 10: it rises
            // once in four blocks. The offset equals the step, from 0 to 62.
            list->value(step % 64, ArpeggiatorPin::Clock, step % 4 == 0);
        }
        lists.push_back(std::move(list));
    }
}
