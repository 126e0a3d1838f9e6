/*
 * Runs byte sequences through noteMessageOf and checks the reading: whether there is a note at all
 * and, if so, on or off, its group, channel and number. One parameterised test serves the whole
 * table, so another form needs only another row.
 */
#include "midi/note_message.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using gmpi::midi::noteMessageOf;

struct ReadCase {
    std::string name;
    std::vector<std::uint8_t> bytes;
    // When this is false the fields after it are not compared; such rows fill them with zeros.
    bool isNote;
    bool on;
    int group, channel, note;
};

// GoogleTest finds this through the type's namespace and prints the row's name in place of its raw
// bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class NoteMessageTest : public ::testing::TestWithParam<ReadCase> {};

// Every form a stream carries gives one reading of it, and nothing else is a note.
TEST_P(NoteMessageTest, ReadsTheNoteInEveryForm) {
    const ReadCase& c = GetParam();
    const auto read = noteMessageOf(c.bytes);
    ASSERT_EQ(read.has_value(), c.isNote);
    if (read) {
        EXPECT_EQ(read->on, c.on);
        EXPECT_EQ(read->group.bits(), c.group);
        EXPECT_EQ(read->channel.bits(), c.channel);
        EXPECT_EQ(read->note, c.note);
    }
}

// The low nibbles hold the address: 0x26, 0x92 is group 6, channel 2, while bare bytes read as
// group 0. Velocity 0 makes a MIDI 1.0 note-on an off, in a packet too, but leaves a MIDI 2.0 one
// on.
INSTANTIATE_TEST_SUITE_P(
    Forms, NoteMessageTest,
    ::testing::Values(ReadCase{"Midi1NoteOn", {0x93, 60, 100}, true, true, 0, 3, 60},
                      ReadCase{"Midi1NoteOnOfVelocity0IsAnOff", {0x93, 60, 0}, true, false, 0, 3, 60},
                      ReadCase{"Midi1NoteOff", {0x8F, 61, 64}, true, false, 0, 15, 61},
                      ReadCase{"Midi1CutShort", {0x90, 60}, false, false, 0, 0, 0},
                      ReadCase{"Midi1Controller", {0xB0, 64, 127}, false, false, 0, 0, 0},
                      ReadCase{"Midi1PacketKeepsItsGroup", {0x26, 0x92, 62, 90}, true, true, 6, 2, 62},
                      ReadCase{"Midi1PacketVelocity0", {0x26, 0x92, 62, 0}, true, false, 6, 2, 62},
                      ReadCase{"Midi2NoteOnOfVelocity0IsOn", {0x4A, 0x91, 63, 0, 0, 0, 0, 0}, true, true, 10, 1, 63},
                      ReadCase{"Midi2NoteOff", {0x41, 0x84, 64, 0, 0x80, 0, 0, 0}, true, false, 1, 4, 64},
                      ReadCase{"Midi2PolyPressure", {0x40, 0xA0, 60, 0, 1, 2, 3, 4}, false, false, 0, 0, 0},
                      ReadCase{"Midi2CutShort", {0x40, 0x90, 60, 0}, false, false, 0, 0, 0},
                      ReadCase{"Empty", {}, false, false, 0, 0, 0}),
    [](const auto& info) { return info.param.name; });

} // namespace
