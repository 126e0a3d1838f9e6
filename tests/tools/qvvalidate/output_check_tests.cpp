#include <gtest/gtest.h>

#include "midi/note_message.h"
#include "tools/qvvalidate/sessions/output_check.h"

namespace {

struct MidiCase {
    std::vector<std::uint8_t> bytes;
    bool wellFormed;
};

class MidiFaultTest : public ::testing::TestWithParam<MidiCase> {};

TEST_P(MidiFaultTest, TellsWellFormedMessagesFromOthers) {
    const MidiCase& c = GetParam();
    EXPECT_EQ(midiFault(c.bytes).empty(), c.wellFormed) << hex(c.bytes) << ": " << midiFault(c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, MidiFaultTest,
    ::testing::Values(MidiCase{{0x90, 0x3C, 0x40}, true}, MidiCase{{0x80, 0x3C, 0x00}, true},
                      MidiCase{{0xC0, 0x05}, true}, MidiCase{{0xF8}, true}, MidiCase{{0xF0, 0x7E, 0x01, 0xF7}, true},
                      MidiCase{{0x40, 0x90, 0x3C, 0x00, 0xC9, 0x92, 0x00, 0x00}, true}, // MIDI 2.0 note-on
                      MidiCase{{0x20, 0x90, 0x3C, 0x40}, true},                         // MIDI 1.0 in a packet
                      MidiCase{{}, false}, MidiCase{{0x90, 0x3C}, false},               // cut short
                      MidiCase{{0x90, 0x3C, 0x40, 0x00}, false},                        // a byte too many
                      MidiCase{{0x90, 0xBC, 0x40}, false},                              // data above 127
                      MidiCase{{0xF7}, false}, MidiCase{{0xF4}, false},                 // no message begins so
                      MidiCase{{0xF0, 0x01, 0x02}, false},                              // not ended
                      MidiCase{{0xF0, 0x81, 0xF7}, false},
                      MidiCase{{0x40, 0x90, 0x3C, 0x00}, false}, // packet of the wrong size
                      MidiCase{{0x50, 0, 0, 0, 0, 0, 0, 0}, false},
                      // Packets field by field.
                      MidiCase{{0x4F, 0x90, 0xC8, 0x00, 0x80, 0, 0, 0}, false}, // note 200
                      MidiCase{{0x40, 0xB0, 0x80, 0x00, 0, 0, 0, 0}, false},    // controller 128
                      MidiCase{{0x40, 0x20, 0x01, 0x80, 0, 0, 0, 0}, false},    // an RPN index past 7 bits
                      MidiCase{{0x40, 0x00, 0x3C, 0xFF, 0, 0, 0, 0}, true},     // a per-note controller's has 8
                      MidiCase{{0x40, 0xE0, 0xFF, 0x00, 0x80, 0, 0, 0}, true},  // pitch bend: no 7-bit field
                      MidiCase{{0x4F, 0x70, 0x3C, 0x00, 0, 0, 0, 0}, true},     // a reserved status, passed on
                      MidiCase{{0x60, 0, 0, 0}, false},                         // a reserved type
                      MidiCase{{0x70, 0, 0, 0}, false},
                      MidiCase{{0x20, 0x30, 0x3C, 0x40}, false}, // MIDI 1.0 packet without a channel status
                      MidiCase{{0x23, 0x90, 0xBC, 0xC0}, false}, // ... or with data above 127
                      MidiCase{{0x2F, 0xE5, 0x00, 0x40}, true}));

TEST(OutputFaultTest, ChecksPositionOrderPinAndSize) {
    const PluginDescription plugin{"P",
                                   "P",
                                   "",
                                   {{0, "In", PinDirection::In, PinDatatype::Midi, "", {}},
                                    {1, "Out", PinDirection::Out, PinDatatype::Midi, "", {}},
                                    {2, "Flag", PinDirection::Out, PinDatatype::Bool, "", {}}}};
    const std::vector<std::uint8_t> note{0x90, 0x3C, 0x40};
    struct Case {
        std::int32_t previous, timestamp, pin;
        std::vector<std::uint8_t> bytes;
        bool ok;
    };
    const Case cases[] = {
        {-1, 0, 1, note, true},    {-1, 63, 1, note, true}, {-1, 64, 1, note, false},       {-1, -1, 1, note, false},
        {10, 9, 1, note, false},   {10, 10, 1, note, true}, {-1, 0, 0, note, false},        {-1, 0, 3, note, false},
        {-1, 0, -1, note, false},  {-1, 0, 2, {1}, true},   {-1, 0, 2, {1, 0, 0, 0}, true}, {-1, 0, 2, {1, 0}, false},
        {-1, 0, 1, {0x90}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(outputFault(plugin, 64, c.previous, c.timestamp, c.pin, c.bytes).empty(), c.ok)
            << "at " << c.timestamp << " after " << c.previous << " on pin " << c.pin << ": "
            << outputFault(plugin, 64, c.previous, c.timestamp, c.pin, c.bytes);
    }
    // A block of 0 frames has its start, where the events it carries are, and nothing past it.
    EXPECT_EQ(outputFault(plugin, 0, -1, 0, 1, note), "");
    EXPECT_EQ(outputFault(plugin, 0, -1, 1, 1, note), "timestamp 1 outside a block of 0");
}

TEST(OutputNotesTest, FollowsNotesAndPedalsInEveryForm) {
    OutputNotes tracker;
    tracker.see(0, std::vector<std::uint8_t>{0x91, 60, 100}); // on
    tracker.see(1, std::vector<std::uint8_t>{0x91, 62, 100});
    tracker.see(2, std::vector<std::uint8_t>{0x91, 62, 0});                         // velocity 0: off
    tracker.see(3, std::vector<std::uint8_t>{0x40, 0x92, 64, 0, 0x00, 0x00, 0, 0}); // MIDI 2.0: on at velocity 0
    tracker.see(4, std::vector<std::uint8_t>{0x20, 0x93, 65, 10});                  // in a 32-bit packet
    tracker.see(5, std::vector<std::uint8_t>{0xB4, 64, 127});                       // pedal down
    ASSERT_EQ(tracker.sounding().size(), 3u);
    ASSERT_EQ(tracker.pedalsDown().size(), 1u);
    tracker.see(6, std::vector<std::uint8_t>{0x81, 60, 0});
    tracker.see(7, std::vector<std::uint8_t>{0x40, 0x82, 64, 0, 0, 0, 0, 0});
    tracker.see(8, std::vector<std::uint8_t>{0x20, 0xB3, 123, 0}); // all notes off
    tracker.see(9, std::vector<std::uint8_t>{0xB4, 64, 0});
    EXPECT_TRUE(tracker.sounding().empty());
    EXPECT_TRUE(tracker.pedalsDown().empty());
}

// A second note-on of a pitch already sounding, in any form, is named once
// and counted.
TEST(OutputNotesTest, SecondNoteOnOfASoundingPitchIsAnOddity) {
    using Bytes = std::vector<std::uint8_t>;
    const std::vector<std::pair<Bytes, Bytes>> pairs = {
        {{0x90, 60, 100}, {0x90, 60, 90}},
        {{0x40, 0x95, 61, 0, 0x80, 0, 0, 0}, {0x40, 0x95, 61, 0, 0x40, 0, 0, 0}},
        {{0x23, 0x97, 62, 1}, {0x97, 62, 1}}, // a 32-bit packet in group 4, then MIDI 1.0 in group 1: two pitches
    };
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        OutputNotes tracker;
        tracker.see(200, pairs[i].first);
        tracker.see(300, pairs[i].second);
        EXPECT_EQ(tracker.oddities(), i < 2 ? 1 : 0) << i;
    }
    OutputNotes tracker;
    tracker.see(200, Bytes{0x90, 60, 100});
    tracker.see(300, Bytes{0x90, 60, 90});
    tracker.see(400, Bytes{0x90, 60, 80});
    EXPECT_EQ(tracker.firstOddity(), "a second note-on for note 60 on channel 1 (group 1) at frame 300, sounding since "
                                     "frame 200");
    EXPECT_EQ(tracker.oddities(), 2);
}

// A note-off of a pitch not sounding, in any form, is an oddity, unless the
// host let that key go at that frame (a key passed through).
TEST(OutputNotesTest, NoteOffOfAPitchNotSoundingIsAnOddityUnlessAKeyWentThere) {
    using Bytes = std::vector<std::uint8_t>;
    const Bytes forms[] = {
        {0x83, 62, 64},                     // MIDI 1.0 note-off
        {0x93, 62, 0},                      // MIDI 1.0 note-on of velocity 0
        {0x20, 0x83, 62, 64},               // in a 32-bit packet
        {0x40, 0x83, 62, 0, 0x80, 0, 0, 0}, // MIDI 2.0
    };
    for (const Bytes& form : forms) {
        OutputNotes stray;
        stray.see(100, Bytes{0x93, 60, 100});
        stray.see(900, form);
        EXPECT_EQ(stray.firstOddity(), "a note-off for note 62 on channel 4 (group 1) at frame 900, not sounding")
            << hex(form);
        OutputNotes passed;
        passed.keyReleased(900, 3, 62);
        passed.keyReleased(800, 3, 60); // elsewhere
        passed.see(900, form);
        passed.see(901, form); // a frame late: not the key's
        EXPECT_EQ(passed.oddities(), 1) << hex(form);
        // The host's key as the session reads it: a note-off of channel 4, note 62.
        const auto key = gmpi::midi::noteMessageOf(form);
        ASSERT_TRUE(key.has_value()) << hex(form);
        EXPECT_FALSE(key->on) << hex(form);
        EXPECT_EQ(key->channel.bits(), 3) << hex(form);
        EXPECT_EQ(key->note, 62) << hex(form);
    }
}

TEST(OutputNotesTest, NamesWhatIsLeft) {
    OutputNotes tracker;
    tracker.see(1200, std::vector<std::uint8_t>{0x90, 60, 1});
    EXPECT_EQ(tracker.sounding(), std::vector<std::string>{"note 60 on channel 1 (group 1), on since frame 1200"});
}

} // namespace
