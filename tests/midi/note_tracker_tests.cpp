/*
 * Feeds NoteTracker whole messages, one per follow call, and checks both what it says of each and
 * the state it builds up: which notes sound and which pedals are down, by group and channel. The
 * table gives each message to a fresh tracker; the later tests send sequences to one tracker,
 * where the answer depends on what came before.
 */
#include "midi/note_tracker.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "tests/support/counting_allocator.h"

namespace {

using gmpi::midi::Channel;
using gmpi::midi::Group;
using gmpi::midi::NoteTracker;
using Change = NoteTracker::Change;
using Bytes = std::vector<std::uint8_t>;

struct FollowCase {
    const char* name;
    Bytes message;
    Change change;
    int group, channel, note;
};

class NoteTrackerFormTest : public ::testing::TestWithParam<FollowCase> {};

// Each form a note-on, then the same note's note-off in that form.
TEST_P(NoteTrackerFormTest, ReadsEachFormAtItsAddress) {
    const FollowCase& c = GetParam();
    NoteTracker tracker;
    const NoteTracker::Seen seen = tracker.follow(c.message);
    EXPECT_EQ(seen.change, c.change);
    EXPECT_EQ(seen.group, c.group);
    EXPECT_EQ(seen.channel, c.channel);
    // Only a note-on row has its note compared and the tracker's state looked at; the 60 of the
    // stray note-off row is not checked.
    if (c.change == Change::noteOn) {
        EXPECT_EQ(seen.note, c.note);
        EXPECT_TRUE(tracker.sounding(static_cast<std::uint8_t>(c.note), Channel(static_cast<std::uint8_t>(c.channel)),
                                     Group(static_cast<std::uint8_t>(c.group))));
        EXPECT_EQ(tracker.soundingCount(), 1);
    }
}

// The pedal rows sit on either side of the middle: a MIDI 1.0 value of 64 is down, while
// 0x7FFFFFFF, one below 0x80000000, is up. VelocityZeroIsOff is stray because nothing sounds in a
// fresh tracker; the MIDI 2.0 row has velocity 0 too and still counts as a note-on.
INSTANTIATE_TEST_SUITE_P(
    Forms, NoteTrackerFormTest,
    ::testing::Values(FollowCase{"Midi1Bytes", {0x93, 60, 100}, Change::noteOn, 0, 3, 60},
                      FollowCase{"Midi1Packet", {0x25, 0x94, 61, 100}, Change::noteOn, 5, 4, 61},
                      FollowCase{"Midi2Packet", {0x4C, 0x9F, 62, 0, 0x00, 0x00, 0, 0}, Change::noteOn, 12, 15, 62},
                      FollowCase{"VelocityZeroIsOff", {0x90, 60, 0}, Change::strayNoteOff, 0, 0, 60},
                      FollowCase{"PedalDown", {0xB2, 64, 64}, Change::pedalDown, 0, 2, 0},
                      FollowCase{
                          "PedalUpInAPacket", {0x41, 0xB2, 64, 0, 0x7F, 0xFF, 0xFF, 0xFF}, Change::pedalUp, 1, 2, 0},
                      FollowCase{"CutShort", {0x90, 60}, Change::none, 0, 0, 0},
                      FollowCase{"PacketOfTheWrongSize", {0x40, 0x90, 60, 0}, Change::none, 0, 0, 0},
                      FollowCase{"ProgramChange", {0xC0, 5}, Change::none, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NoteTrackerTest, TellsASecondNoteOnAndAStrayNoteOffFromTheOrdinary) {
    NoteTracker tracker;
    EXPECT_EQ(tracker.follow(Bytes{0x90, 60, 100}).change, Change::noteOn);
    // A second note-on does not add to the count, so one note-off ends the note and the next is
    // stray.
    EXPECT_EQ(tracker.follow(Bytes{0x90, 60, 90}).change, Change::secondNoteOn);
    EXPECT_EQ(tracker.soundingCount(), 1);
    EXPECT_EQ(tracker.follow(Bytes{0x80, 60, 0}).change, Change::noteOff);
    EXPECT_EQ(tracker.follow(Bytes{0x80, 60, 0}).change, Change::strayNoteOff);
    EXPECT_EQ(tracker.follow(Bytes{0x81, 60, 0}).change, Change::strayNoteOff); // another channel's
    EXPECT_EQ(tracker.soundingCount(), 0);
}

TEST(NoteTrackerTest, AllNotesOffAndAllSoundOffEndOneChannelOfOneGroup) {
    NoteTracker tracker;
    // Two notes on group 0 channel 0, one on channel 1, and one on group 1 (0x21) channel 0.
    // Controller 123 on channel 0 takes the first two and leaves 2; controller 120 on channel 1
    // then leaves only group 1's.
    for (const Bytes& on : {Bytes{0x90, 60, 1}, Bytes{0x90, 127, 1}, Bytes{0x91, 60, 1}, Bytes{0x21, 0x90, 60, 1}}) {
        tracker.follow(on);
    }
    EXPECT_EQ(tracker.follow(Bytes{0xB0, 123, 0}).change, Change::allNotesOff);
    EXPECT_EQ(tracker.soundingCount(), 2);
    EXPECT_TRUE(tracker.sounding(60, Channel(1), Group(0)));
    EXPECT_TRUE(tracker.sounding(60, Channel(0), Group(1)));
    tracker.follow(Bytes{0xB1, 120, 0});
    EXPECT_EQ(tracker.soundingCount(), 1);
}

TEST(NoteTrackerTest, VisitsWhatIsLeftInOrderAndAllocatesNothing) {
    NoteTracker tracker;
    std::vector<std::tuple<int, int, int>> left;
    // Room is made before the counter starts, as emplace_back below would otherwise allocate and
    // be counted.
    left.reserve(8);
    // Group 15 comes first and note 100 before note 3; the visit gives them by group, then
    // channel, then note.
    const std::vector<Bytes> stream = {
        {0x4F, 0x9E, 5, 0, 0x80, 0, 0, 0}, {0x90, 100, 1}, {0x90, 3, 1}, {0xB9, 64, 127}};
    {
        AllocationCounter counter;
        for (const Bytes& message : stream) {
            tracker.follow(message);
        }
        tracker.forEachSounding([&](std::uint8_t note, Channel channel, Group group) {
            left.emplace_back(group.value, channel.value, note);
        });
        EXPECT_EQ(counter.allocations(), 0u);
    }
    EXPECT_EQ(left, (std::vector<std::tuple<int, int, int>>{{0, 0, 3}, {0, 0, 100}, {15, 14, 5}}));
    EXPECT_TRUE(tracker.pedalDown(Channel(9), Group(0)));
    EXPECT_TRUE(tracker.anyPedalDown());
    // Lifts the pedals as well as ending the notes.
    tracker.clear();
    EXPECT_EQ(tracker.soundingCount(), 0);
    EXPECT_FALSE(tracker.anyPedalDown());
}

} // namespace
