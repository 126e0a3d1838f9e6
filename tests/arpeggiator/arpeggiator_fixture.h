#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/hex.h"

#include "arpeggiator/arpeggiator.h"
#include "tests/support/arpeggiator_probe.h"
#include "host/event_list.h"
#include "tests/support/recording_host.h"

namespace arpeggiator_test {

using Bytes = std::vector<std::uint8_t>;

// One message on MIDI Out at its timestamp.
struct Out {
    std::int32_t timestamp;
    Bytes bytes;
    bool operator==(const Out&) const = default;
    friend void PrintTo(const Out& o, std::ostream* os) {
        printHex(o.bytes, os);
        *os << "@" << o.timestamp;
    }
};

// The messages the arpeggiator builds itself.
inline Bytes on(int note, std::uint16_t velocity = 0xC992) { // 0xC992: MIDI 1.0 velocity 100
    return {0x40,
            0x90,
            static_cast<std::uint8_t>(note),
            0x00,
            static_cast<std::uint8_t>(velocity >> 8),
            static_cast<std::uint8_t>(velocity),
            0x00,
            0x00};
}
inline Bytes off(int note) { return {0x40, 0x80, static_cast<std::uint8_t>(note), 0x00, 0x7F, 0xFF, 0x00, 0x00}; }
inline const Bytes holdDown = {0x40, 0xB0, 0x40, 0x00, 0xCC, 0xCC, 0xCD, 0x00};
inline const Bytes holdUp = {0x40, 0xB0, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00};

// MIDI 1.0 input and the MIDI 2.0 form in which Mode Off forwards it.
inline Bytes key(int note, int velocity = 100) {
    return {0x90, static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(velocity)};
}
inline Bytes release(int note) { return {0x80, static_cast<std::uint8_t>(note), 0x40}; }
inline Bytes keyForwarded(int note) {
    return {0x40, 0x90, static_cast<std::uint8_t>(note), 0x00, 0xC9, 0x92, 0x00, 0x00};
}
inline Bytes releaseForwarded(int note) {
    return {0x40, 0x80, static_cast<std::uint8_t>(note), 0x00, 0x81, 0x01, 0x00, 0x00};
}
inline const Bytes pedalDown = {0xB0, 0x40, 0x7F};
inline const Bytes pedalUp = {0xB0, 0x40, 0x00};
inline const Bytes pedalDownForwarded = {0x40, 0xB0, 0x40, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
inline const Bytes pedalUpForwarded = {0x40, 0xB0, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00};

// Drives one arpeggiator through processBlock, as a host does, and reads
// back what it sends on MIDI Out.
class ArpeggiatorTest : public ::testing::Test {
protected:
    void SetUp() override { plugin->attachHost(host.unknown()); }
    void TearDown() override {
        if (plugin != nullptr) {
            plugin->release();
        }
    }

public: // chained calls go through a reference to the fixture
    ArpeggiatorTest& clock(std::int32_t t, bool high) { return value(t, ArpeggiatorPin::Clock, high); }
    ArpeggiatorTest& reset(std::int32_t t, bool high) { return value(t, ArpeggiatorPin::Reset, high); }
    ArpeggiatorTest& mode(std::int32_t t, int m) { return value(t, ArpeggiatorPin::Mode, m); }
    ArpeggiatorTest& octave(std::int32_t t, int o) { return value(t, ArpeggiatorPin::Octave, o); }
    ArpeggiatorTest& value(std::int32_t t, std::int32_t pin, int v) {
        pending->value(t, pin, v);
        return *this;
    }
    ArpeggiatorTest& midi(std::int32_t t, const Bytes& bytes) {
        const Bytes& kept = payloads.emplace_back(bytes);
        pending->midiByPointer(t, ArpeggiatorPin::MidiIn, kept.data(), static_cast<std::int32_t>(kept.size()));
        return *this;
    }

    // Runs one block with the events added since the last one; returns what it sent.
    std::vector<Out> run(std::int32_t count = 64) {
        const std::size_t before = host.outputs.size();
        plugin->processBlock(count, pending->first());
        pending = std::make_unique<EventList>();
        std::vector<Out> sent;
        for (std::size_t i = before; i < host.outputs.size(); ++i) {
            EXPECT_EQ(host.outputs[i].pinId, ArpeggiatorPin::MidiOut);
            sent.push_back({host.outputs[i].timestamp, host.outputs[i].data()});
        }
        return sent;
    }

    // Mode and Octave, then the keys, in one block at timestamp 0.
    void setUpArpeggio(int m, int o, const std::vector<int>& keys) {
        mode(0, m).octave(0, o);
        for (int k : keys) {
            midi(0, key(k));
        }
        run();
    }

    // Clock rise and fall in blocks of their own; the notes started.
    std::vector<int> pulses(int count) {
        std::vector<int> notes;
        for (int i = 0; i < count; ++i) {
            for (const Out& o : clock(0, true).run()) {
                if (o.bytes[1] == 0x90) {
                    notes.push_back(o.bytes[2]);
                }
            }
            clock(0, false).run();
        }
        return notes;
    }

    RecordingHost host;
    Arpeggiator* plugin = new Arpeggiator();
    std::unique_ptr<EventList> pending = std::make_unique<EventList>();
    std::deque<Bytes> payloads;
};

} // namespace arpeggiator_test
