#include "host/render.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "host/host_error.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes noteOn(int note) { return {0x40, 0x90, static_cast<std::uint8_t>(note), 0x00, 0xC9, 0x92, 0x00, 0x00}; }
Bytes noteOff(int note) { return {0x40, 0x80, static_cast<std::uint8_t>(note), 0x00, 0x7F, 0xFF, 0x00, 0x00}; }

// A chord held from the start, Mode "Up" over two octaves, eight sixteenths at 120 BPM.
std::vector<ScheduledEvent> fixedPhrase(const PluginDescription& plugin) {
    std::vector<ScheduledEvent> events;
    events.push_back(scheduledValue(0, plugin.pin("Mode").id, plugin.pin("Mode").choiceValue("Up")));
    events.push_back(scheduledValue(0, plugin.pin("Octave").id, plugin.pin("Octave").choiceValue("2")));
    for (std::uint8_t note : {60, 64, 67}) {
        events.push_back(scheduledMidi(0, plugin.pin("MIDI In").id, Bytes{0x90, note, 100}));
    }
    // Sixteenths at 120 BPM and 48 kHz: 6000 samples, high for half of each.
    for (int k = 0; k < 8; ++k) {
        events.push_back(scheduledValue(6000 * k, plugin.pin("Clock").id, 1));
        events.push_back(scheduledValue(6000 * k + 3000, plugin.pin("Clock").id, 0));
    }
    return events;
}

class RenderTest : public ::testing::Test {
protected:
    std::vector<RenderedOutput> renderPhrase(const RenderOptions& options) {
        PluginInstance plugin(module, "QV Arpeggiator");
        return render(plugin, fixedPhrase(plugin.description()), 48000, options);
    }

    ModuleFile module{ARPEGGIATOR_MODULE_PATH};
};

// Run natively and under wine against the same list: both module files give
// the same MIDI Out, event for event.
TEST_F(RenderTest, FixedPhraseGivesTheseEvents) {
    std::vector<RenderedOutput> expected;
    const int notes[] = {60, 64, 67, 72, 76, 79, 60, 64};
    for (int k = 0; k < 8; ++k) {
        expected.push_back({6000 * k, 5, noteOn(notes[k])});
        expected.push_back({6000 * k + 3000, 5, noteOff(notes[k])});
    }
    EXPECT_EQ(renderPhrase({}), expected);
}

// Events given out of order are applied in sample order, those at one
// sample in the order given: the same output as the list in order.
TEST_F(RenderTest, EventsOutOfOrderAreAppliedInSampleOrder) {
    PluginInstance plugin(module, "QV Arpeggiator");
    std::vector<ScheduledEvent> shuffled = fixedPhrase(plugin.description());
    std::rotate(shuffled.begin(), shuffled.begin() + 5, shuffled.end()); // the Clock first, then the setup and chord
    EXPECT_EQ(render(plugin, shuffled, 48000, {}), renderPhrase({}));
}

TEST_F(RenderTest, HonouringSleepChangesNothing) {
    for (std::int32_t block : {1, 7, 64, 512, 4096}) {
        RenderOptions awake{block, false};
        RenderOptions sleeping{block, true};
        EXPECT_EQ(renderPhrase(awake), renderPhrase(sleeping)) << "block " << block;
    }
}

TEST_F(RenderTest, BlockSizeChangesNothing) {
    const std::vector<RenderedOutput> reference = renderPhrase({64, false});
    for (std::int32_t block : {1, 3, 100, 6000, 48000}) {
        EXPECT_EQ(renderPhrase({block, false}), reference) << "block " << block;
    }
}

TEST_F(RenderTest, LongMidiTravelsByPointer) {
    PluginInstance plugin(module, "QV Arpeggiator");
    const std::int32_t midiIn = plugin.description().pin("MIDI In").id;
    std::vector<ScheduledEvent> events = {
        scheduledValue(0, plugin.description().pin("Mode").id, 0),
        // Twelve bytes: read as the MIDI 1.0 note-on at their start.
        scheduledMidi(10, midiIn, Bytes{0x90, 0x3C, 0x64, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
    };
    const std::vector<RenderedOutput> out = render(plugin, events, 64, {});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].sample, 10);
    EXPECT_EQ(out[0].bytes, noteOn(60));
}

TEST_F(RenderTest, ZeroBlockSizeIsAnError) {
    PluginInstance plugin(module, "QV Arpeggiator");
    EXPECT_THROW(render(plugin, {}, 64, {0, false}), HostError);
}

} // namespace
