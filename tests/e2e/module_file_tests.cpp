/*
 * Drives the built arpeggiator module through its factory and judges it by what RecordingHost
 * captures, mostly in blocks of 64 frames. SetUp fetches the factory, create() makes a plugin
 * attached to the fixture's host, and a test that makes a plugin also releases it. The host's
 * outputs pile up from block to block, so sentBy() cuts out those of a single block. The host's
 * reference counts show when the plugin takes hold of it and lets go.
 */
#include "host/module_file.h"

#include <vector>

#include <gtest/gtest.h>

#include "tests/support/read_file.h"

#include "module/host_event.h"
#include "module/factory_interfaces.h"
#include "module/identifier_values.h"
#include "module/plugin_interfaces.h"
#include "arpeggiator/arpeggiator_pins.h"
#include "host/event_list.h"
#include "tests/support/counting_allocator.h"
#include "tests/support/recording_host.h"
#include "tests/support/varied_run.h"

namespace {

// Through the built module file, as a host drives it.
class ModuleFileTest : public ::testing::Test {
protected:
    void SetUp() override { factory = module.factory2(); }

    gmpi::IMpPlugin* create() {
        void* object = nullptr;
        // ASSERT_EQ needs a function returning void, so a failure is only recorded here and
        // callers check the pointer for null.
        EXPECT_EQ(factory->createInstance(u"QV Arpeggiator", 0, host.unknown(), &object), 0);
        return static_cast<gmpi::IMpPlugin*>(object);
    }

    // Declared first and so destroyed last: the module stays loaded until the other members are
    // gone.
    ModuleFile module{ARPEGGIATOR_MODULE_PATH};
    gmpi::IMpFactory2* factory = nullptr;
    RecordingHost host;
};

TEST_F(ModuleFileTest, ChordWithClockPulsesPlaysTheArpeggio) {
    gmpi::IMpPlugin* plugin = create();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(host.servicesReferences(), 1);

    static const std::uint8_t chord[3][3] = {{0x90, 60, 100}, {0x90, 64, 100}, {0x90, 67, 100}};
    EventList setup;
    setup.value(0, ArpeggiatorPin::Mode, 1);   // Mode Up
    setup.value(0, ArpeggiatorPin::Octave, 1); // two octaves
    for (const auto& key : chord) {
        setup.midi(0, ArpeggiatorPin::MidiIn, key);
    }
    // No clock runs in this block. A note sent here would break the count of 14 outputs below.
    plugin->processBlock(64, setup.first());

    std::vector<int> notes;
    std::vector<std::int32_t> times;
    // Each pulse rises at frame 8, which starts a note, and falls at frame 40, which ends it.
    // Seven pulses give 14 outputs.
    for (int pulse = 0; pulse < 7; ++pulse) {
        EventList block;
        block.value(8, ArpeggiatorPin::Clock, 1);
        block.value(40, ArpeggiatorPin::Clock, 0);
        plugin->processBlock(64, block.first());
    }
    for (const RecordingHost::Output& output : host.outputs) {
        EXPECT_EQ(output.pinId, ArpeggiatorPin::MidiOut);
        ASSERT_EQ(output.size, 8);
        // Outputs are 8-byte MIDI 2.0 packets: byte 1 holds the status and channel, byte 2 the
        // note number.
        if (output.bytes[1] == 0x90) {
            notes.push_back(output.bytes[2]);
        }
        times.push_back(output.timestamp);
    }
    // Three keys over two octaves make six steps: 60, 64, 67, then the same plus 12. The seventh
    // pulse shows the wrap back to 60.
    EXPECT_EQ(notes, (std::vector<int>{60, 64, 67, 72, 76, 79, 60}));
    ASSERT_EQ(times.size(), 14u);
    for (std::size_t i = 0; i < times.size(); ++i) {
        // Timestamps count from the start of their own block, so the same two frames recur for
        // each pulse.
        EXPECT_EQ(times[i], i % 2 == 0 ? 8 : 40);
    }

    EXPECT_EQ(plugin->release(), 0);
    EXPECT_EQ(host.servicesReferences(), 0);
    EXPECT_EQ(host.auxReferences(), 0);
}

// Runs one block and returns what MIDI Out sent in it.
std::vector<std::vector<std::uint8_t>> sentBy(gmpi::IMpPlugin* plugin, RecordingHost& host, const EventList& events) {
    // Outputs are appended, so the count before the block marks where its own begin.
    const std::size_t before = host.outputs.size();
    plugin->processBlock(64, events.first());
    std::vector<std::vector<std::uint8_t>> sent;
    for (std::size_t i = before; i < host.outputs.size(); ++i) {
        sent.push_back(host.outputs[i].data());
    }
    return sent;
}

TEST_F(ModuleFileTest, PedalLetThroughOnAnotherChannelIsLiftedWhenModeLeavesOff) {
    gmpi::IMpPlugin* plugin = create();
    ASSERT_NE(plugin, nullptr);
    // Status 0xB3 is a control change on channel 3, counted from 0, and controller 0x40 is the
    // sustain pedal.
    static const std::uint8_t pedalDown[3] = {0xB3, 0x40, 0x7F};
    static const std::uint8_t keyOn[3] = {0x93, 60, 100};
    static const std::uint8_t keyOff[3] = {0x83, 60, 0x40};
    static const std::uint8_t pedalUp[3] = {0xB3, 0x40, 0x00};
    EventList off;
    off.value(0, ArpeggiatorPin::Mode, 0);
    off.midi(1, ArpeggiatorPin::MidiIn, pedalDown);
    off.midi(2, ArpeggiatorPin::MidiIn, keyOn);
    off.midi(3, ArpeggiatorPin::MidiIn, keyOff);
    sentBy(plugin, host, off);
    EventList up;
    up.value(0, ArpeggiatorPin::Mode, 1);
    using Bytes = std::vector<std::uint8_t>;
    // The last four bytes are the 32-bit controller value, and 0 means pedal up.
    EXPECT_EQ(sentBy(plugin, host, up), (std::vector<Bytes>{{0x40, 0xB0, 0x40, 0, 0, 0, 0, 0},    // the own hold
                                                            {0x40, 0xB3, 0x40, 0, 0, 0, 0, 0}})); // channel 3 lifted
    EventList release;
    release.midi(0, ArpeggiatorPin::MidiIn, pedalUp);
    // The pedal was already lifted on the mode change, so the player's own pedal-up must not send
    // it a second time.
    EXPECT_TRUE(sentBy(plugin, host, release).empty());
    EventList offAgain;
    offAgain.value(0, ArpeggiatorPin::Mode, 0);
    EXPECT_TRUE(sentBy(plugin, host, offAgain).empty());
    plugin->release();
}

TEST_F(ModuleFileTest, InlineMidiClaimingMoreThanTheRecordIsDropped) {
    gmpi::IMpPlugin* plugin = create();
    ASSERT_NE(plugin, nullptr);
    EventList events;
    events.value(0, ArpeggiatorPin::Mode, 0); // Mode Off: a MIDI 2.0 note-on would pass straight through
    HostEvent& half =
        events.add(0, MpEventType::Midi, ArpeggiatorPin::MidiIn, {0x40, 0x90, 0x3C, 0x00, 0xC9, 0x92, 0x00, 0x00});
    half.size = 16; // the first half of a 128-bit packet
    // This whole packet follows the cut one to show that only the bad event is lost: note 0x3E
    // arrives and 0x3C does not.
    events.add(1, MpEventType::Midi, ArpeggiatorPin::MidiIn, {0x40, 0x90, 0x3E, 0x00, 0xC9, 0x92, 0x00, 0x00});
    const auto sent = sentBy(plugin, host, events);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][2], 0x3E);
    plugin->release();
}

TEST_F(ModuleFileTest, ProcessingAllocatesNothingOverALongVariedRun) {
#if defined(_WIN32)
    GTEST_SKIP() << "the DLL carries its own allocator, which this program cannot count";
#endif
    const VariedRun run(4096);
    gmpi::IMpPlugin* plugin = create();
    ASSERT_NE(plugin, nullptr);
    // Created after the run and the plugin, so that the memory taken to build them stays out of
    // the count.
    AllocationCounter counter;
    for (int block = 0; block < run.blocks(); ++block) {
        plugin->processBlock(64, run.events(block));
    }
    EXPECT_EQ(counter.allocations(), 0u);
    // A plugin that did nothing would allocate nothing either, so the run must also have produced
    // plenty of output.
    EXPECT_GT(host.outputs.size(), 1000u);
    plugin->release();
}

TEST_F(ModuleFileTest, CreatedWithoutHostAndAttachedLater) {
    void* object = nullptr;
    ASSERT_EQ(factory->createInstance2(u"QV Arpeggiator", 0, &object), 0);
    auto* plugin = static_cast<gmpi::IMpPlugin*>(object);
    void* second = nullptr;
    ASSERT_EQ(plugin->queryInterface(&gmpi::MP_IID_PLUGIN2, &second), 0);
    auto* plugin2 = static_cast<gmpi::IMpPlugin2*>(second);
    EXPECT_EQ(host.servicesReferences(), 0);
    EXPECT_EQ(plugin2->attachHost(host.unknown()), 0);
    EXPECT_EQ(host.servicesReferences(), 1);
    // createInstance2 and queryInterface each gave a reference to the same object, so the first
    // release leaves 1 and the next one 0.
    EXPECT_EQ(plugin2->release(), 1);
    EXPECT_EQ(plugin->release(), 0);
    EXPECT_EQ(host.servicesReferences(), 0);
}

TEST_F(ModuleFileTest, UnknownPluginsAreRefused) {
    // Starts out non-null, so that a null afterwards proves the factory cleared it on refusal.
    void* object = &host;
    EXPECT_EQ(factory->createInstance(u"QV Arpeggiator", 1, host.unknown(), &object), -2);
    EXPECT_EQ(object, nullptr);
    // Only the case of one letter differs from the registered name: identifiers must match
    // exactly.
    EXPECT_EQ(factory->createInstance2(u"QV arpeggiator", 0, &object), -2);
    EXPECT_EQ(object, nullptr);
}

TEST_F(ModuleFileTest, CarriesTheDescriptionDocumentByteForByte) {
    const std::vector<std::uint8_t> expected = readFile(QV_DESCRIPTION_DOCUMENT);
    // Two empty vectors would compare equal, so the expected length is settled first.
    ASSERT_EQ(expected.size(), 542u);
    EXPECT_EQ(module.document(), expected);
}

} // namespace
