// Keys and what they carry: latch, pedal, retrigger, velocity, per-note
// data, groups and channels, and what passes through.
#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "midi/scaling.h"
#include "pattern_arpeggiator/pattern_pins.h"
#include "tests/pattern_arpeggiator/pattern_rig.h"

namespace {

constexpr std::int64_t period = 480;
constexpr std::int64_t high = 240;
constexpr std::int64_t firstRise = 480;
constexpr int C = 60, D = 62, E = 64, F = 65, G = 67, A = 69, B = 71;

constexpr std::int64_t rise(int step) { return firstRise + period * (step - 1); } // step from 1

std::uint8_t byte(int value) { return static_cast<std::uint8_t>(value); }

// A MIDI 2.0 note-on with a velocity and an attribute.
PatternRig& key2(PatternRig& rig, std::int64_t frame, int note, std::uint16_t velocity, int group = 0, int channel = 0,
                 int attributeType = 0, std::uint16_t attribute = 0) {
    return rig.midi(frame, {byte(0x40 | group), byte(0x90 | channel), byte(note), byte(attributeType),
                            byte(velocity >> 8), byte(velocity), byte(attribute >> 8), byte(attribute)});
}

PatternRig& pedal(PatternRig& rig, std::int64_t frame, bool down) {
    return rig.midi(frame, {0xB0, 64, byte(down ? 127 : 0)});
}

std::vector<std::int64_t> offsets(const PatternRig& rig) {
    std::vector<std::int64_t> frames;
    for (const PatternRig::Note& note : rig.notes()) {
        frames.push_back(note.off);
    }
    return frames;
}

TEST(LatchTest, OffEndsAKeysNoteAtOnceWhenItIsLetGo) {
    PatternRig rig;
    rig.key(C, 100).key(E, 100, rise(2) + 50).set(PatternPin::Gate, 8); // 200%
    rig.clock(firstRise, 4, period, high).play(rise(7));
    EXPECT_EQ(rig.pitches(), (std::vector<int>{C, E, C, C}));
    EXPECT_EQ(rig.notes()[1].off, rise(2) + 50);
}

TEST(LatchTest, OffWithThePedalSustainsLetGoKeysUntilItLifts) {
    PatternRig rig;
    pedal(rig, 50, true).key(C, 100, 200).key(E, 100, 200);
    pedal(rig, rise(3) + 100, false);
    rig.clock(firstRise, 5, period, high).set(PatternPin::Gate, 8).play(rise(7));
    EXPECT_EQ(rig.pitches(), (std::vector<int>{C, E, C}));
    EXPECT_EQ(rig.notes()[2].off, rise(3) + 100);
}

TEST(LatchTest, HoldPlaysOnAndAChordAfterAllKeysWereUpReplacesIt) {
    PatternRig rig;
    rig.set(PatternPin::Latch, static_cast<int>(LatchMode::Hold));
    rig.key(C, 100, 200).key(E, 100, 200);    // let go before the Clock
    rig.key(G, rise(3) + 100, rise(5) + 100); // all keys up: G alone replaces C E
    rig.key(B, rise(4) + 100);                // G still down: B joins
    rig.clock(firstRise, 7, period, high).play(rise(9));
    EXPECT_EQ(rig.pitches(), (std::vector<int>{C, E, C, G, B, G, B})); // Up runs on from G to B
}

TEST(LatchTest, AddTogglesEachKeyInAndOut) {
    PatternRig rig;
    rig.set(PatternPin::Latch, static_cast<int>(LatchMode::Add));
    rig.key(C, 100, 150).key(E, 160, 170).key(G, 180, 190);
    rig.key(C, rise(3) + 100, rise(3) + 110); // out again
    rig.clock(firstRise, 6, period, high).play(rise(8));
    EXPECT_EQ(rig.pitches(), (std::vector<int>{C, E, G, E, G, E}));
}

TEST(LatchTest, BackToOffEndsTheLatchedNotesAtOnce) {
    PatternRig rig;
    rig.set(PatternPin::Latch, static_cast<int>(LatchMode::Hold)).set(PatternPin::Gate, 8);
    rig.key(C, 100, 200).key(E, 100); // E stays down
    rig.set(PatternPin::Latch, static_cast<int>(LatchMode::Off), rise(3) + 100);
    rig.clock(firstRise, 5, period, high).play(rise(7));
    EXPECT_EQ(rig.pitches(), (std::vector<int>{C, E, C, E, E}));
    EXPECT_EQ(rig.notes()[2].off, rise(3) + 100); // C, latched, ends there; E plays on
}

struct RetriggerCase {
    const char* name;
    Retrigger retrigger;
    std::vector<int> expected;
};

class RetriggerTest : public ::testing::TestWithParam<RetriggerCase> {};

// Up over C E G: two steps, then the hand moves to D F A (all keys up
// between, C first). Off runs on from where the order was, whatever order
// the old keys were let go in: after C E, the third place, A of D F A.
TEST_P(RetriggerTest, AChordChangeMidCycle) {
    PatternRig rig;
    rig.set(PatternPin::Retrigger, static_cast<int>(GetParam().retrigger));
    rig.key(C, 100, rise(2) + 300).key(E, 100, rise(2) + 300).key(G, 100, rise(2) + 300);
    rig.key(D, rise(2) + 350).key(F, rise(2) + 350).key(A, rise(2) + 350);
    rig.clock(firstRise, 6, period, high).play(rise(8));
    EXPECT_EQ(rig.pitches(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Modes, RetriggerTest,
                         ::testing::Values(RetriggerCase{"Off", Retrigger::Off, {C, E, A, D, F, A}},
                                           RetriggerCase{"FirstKey", Retrigger::FirstKey, {C, E, D, F, A, D}}),
                         [](const ::testing::TestParamInfo<RetriggerCase>& info) { return info.param.name; });

TEST(RetriggerTest, AtCycleEndAChangedChordWaitsForTheCycleToPlayOut) {
    PatternRig rig;
    rig.set(PatternPin::Retrigger, static_cast<int>(Retrigger::AtCycleEnd)).set(PatternPin::Octaves, 1);
    rig.key(C, 100).key(E, 100).key(G, 100);
    rig.key(B, rise(2) + 100); // added in the first octave's pass
    rig.clock(firstRise, 11, period, high).play(rise(13));
    EXPECT_EQ(rig.pitches(), (std::vector<int>{C, E, G, C + 12, E + 12, G + 12, C, E, G, B, C + 12}));
}

// A legato change, as every quantized file has it: the old keys up on the
// frame the new ones go down (C in both). After each mode's last old note,
// the new chord's cycle from its first note, and nothing between.
struct LegatoCase {
    const char* name;
    Retrigger retrigger;
    int octaves;
    std::int64_t change; // the frame of the change
    std::vector<int> expected;
};

class LegatoChangeTest : public ::testing::TestWithParam<LegatoCase> {};

TEST_P(LegatoChangeTest, StartsTheNewCycleFromItsFirstNote) {
    const LegatoCase& c = GetParam();
    PatternRig rig;
    rig.set(PatternPin::Retrigger, static_cast<int>(c.retrigger)).set(PatternPin::Octaves, c.octaves - 1);
    rig.key(C, 100, c.change).key(E, 100, c.change).key(G, 100, c.change);
    rig.key(A - 12, c.change).key(C, c.change).key(E, c.change);
    const int steps = static_cast<int>(c.expected.size());
    rig.clock(firstRise, steps, period, high).play(rise(steps + 2));
    EXPECT_EQ(rig.pitches(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, LegatoChangeTest,
    ::testing::Values(
        // The change in the first octave's pass: the old cycle plays out over three octaves.
        LegatoCase{"AtCycleEnd",
                   Retrigger::AtCycleEnd,
                   3,
                   rise(4) + 100,
                   {C, E, G, C + 12, E + 12, G + 12, C + 24, E + 24, G + 24, A - 12, C, E, A, C + 12}},
        // The change right after the cycle's top note.
        LegatoCase{"OffAfterTheCyclesLastNote",
                   Retrigger::Off,
                   2,
                   rise(6) + 100,
                   {C, E, G, C + 12, E + 12, G + 12, A - 12, C, E, A, C + 12, E + 12, A - 12}},
        // The same on the frame of a step, as a quantized file has it.
        LegatoCase{"AtCycleEndOnAStep",
                   Retrigger::AtCycleEnd,
                   3,
                   rise(4),
                   {C, E, G, C + 12, E + 12, G + 12, C + 24, E + 24, G + 24, A - 12, C, E, A, C + 12}},
        LegatoCase{"OffOnTheStepAfterTheCyclesLastNote",
                   Retrigger::Off,
                   2,
                   rise(7),
                   {C, E, G, C + 12, E + 12, G + 12, A - 12, C, E, A, C + 12, E + 12, A - 12}}),
    [](const ::testing::TestParamInfo<LegatoCase>& info) { return info.param.name; });

TEST(RetriggerTest, AtCycleEndLettingGoOfEveryKeyStopsAtOnce) {
    PatternRig rig;
    rig.set(PatternPin::Retrigger, static_cast<int>(Retrigger::AtCycleEnd));
    rig.key(C, 100, rise(2) + 100).key(E, 100, rise(2) + 100).key(G, 100, rise(2) + 100);
    rig.clock(firstRise, 5, period, high).set(PatternPin::Gate, 8).play(rise(7));
    EXPECT_EQ(rig.pitches(), (std::vector<int>{C, E}));
    EXPECT_EQ(rig.notes()[1].off, rise(2) + 100);
}

struct VelocityCase {
    const char* name;
    VelocityChoice choice;
    std::uint16_t first;  // of the note from C
    std::uint16_t second; // of the note from E
};

class VelocityTest : public ::testing::TestWithParam<VelocityCase> {};

// C struck at 0x1234, then E at 0xC001, in MIDI 2.0.
TEST_P(VelocityTest, NotesTakeTheChosenVelocity) {
    PatternRig rig;
    rig.set(PatternPin::Velocity, static_cast<int>(GetParam().choice));
    key2(rig, 100, C, 0x1234);
    key2(rig, 110, E, 0xC001);
    rig.clock(firstRise, 2, period, high).play(rise(4));
    const std::vector<PatternRig::Note> notes = rig.notes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].velocity, GetParam().first);
    EXPECT_EQ(notes[1].velocity, GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, VelocityTest,
    ::testing::Values(VelocityCase{"AsPlayedKeepsSixteenBits", VelocityChoice::AsPlayed, 0x1234, 0xC001},
                      VelocityCase{"FirstKey", VelocityChoice::FirstKey, 0x1234, 0x1234},
                      VelocityCase{"LastKey", VelocityChoice::LastKey, 0xC001, 0xC001},
                      VelocityCase{"Fixed64", VelocityChoice::Fixed64, 0x8000, 0x8000},
                      VelocityCase{"Fixed100", VelocityChoice::Fixed100,
                                   static_cast<std::uint16_t>(gmpi::midi::scaleUpBits(100, 7, 16)),
                                   static_cast<std::uint16_t>(gmpi::midi::scaleUpBits(100, 7, 16))},
                      VelocityCase{"Fixed127", VelocityChoice::Fixed127, 0xFFFF, 0xFFFF}),
    [](const ::testing::TestParamInfo<VelocityCase>& info) { return info.param.name; });

// A MIDI 1.0 key grows as MIDI 2.0 scales up, in bytes and in a packet
// alike: struck at 64 it plays as the fixed "64" does, and its note ends
// with that velocity too.
TEST(VelocityTest, AMidiOneKeyOf64PlaysAsTheFixed64) {
    for (const bool inPacket : {false, true}) {
        PatternRig asPlayed, fixed;
        fixed.set(PatternPin::Velocity, static_cast<int>(VelocityChoice::Fixed64));
        for (PatternRig* rig : {&asPlayed, &fixed}) {
            if (inPacket) {
                rig->midi(100, {0x20, 0x90, byte(C), 64});
            } else {
                rig->key(C, 100, -1, 64);
            }
            rig->clock(firstRise, 1, period, high).play(rise(2));
        }
        ASSERT_EQ(asPlayed.notes().size(), 1u) << inPacket;
        ASSERT_EQ(fixed.notes().size(), 1u) << inPacket;
        EXPECT_EQ(asPlayed.notes()[0].velocity, 0x8000) << inPacket;
        EXPECT_EQ(asPlayed.notes()[0].velocity, fixed.notes()[0].velocity) << inPacket;
    }
}

// Key 60 on group 3, channel 6, with an attribute, over two octaves: each
// note goes out where its key came from, with its attribute; the key's
// per-note bend reaches the note that sounds, and each note after it.
TEST(PerNoteTest, AKeysDataReachesEveryNoteItMakes) {
    PatternRig rig;
    rig.set(PatternPin::Octaves, 1).set(PatternPin::Gate, 8);
    key2(rig, 100, C, 0x9000, 3, 6, 3, 0x1234);
    rig.midi(rise(2) + 50, {0x43, 0x66, byte(C), 0, 0x90, 0, 0, 0}); // per-note bend of key 60
    rig.clock(firstRise, 3, period, high).play(rise(5));
    std::vector<std::vector<std::uint8_t>> heads; // status, note, attribute type of each message
    for (const PatternRig::Sent& sent : rig.sent()) {
        EXPECT_EQ(sent.bytes[0], 0x43);
        EXPECT_EQ(sent.bytes[1] & 0x0F, 6);
        heads.push_back({byte(sent.bytes[1] >> 4), sent.bytes[2], sent.bytes[3]});
        if ((sent.bytes[1] >> 4) == 0x9) {
            EXPECT_EQ((sent.bytes[6] << 8) | sent.bytes[7], 0x1234);
        }
    }
    using H = std::vector<std::uint8_t>;
    EXPECT_EQ(heads, (std::vector<H>{{0x9, 60, 3},
                                     {0x8, 60, 0}, // step 1, to the fall: no period yet
                                     {0x9, 72, 3}, // step 2, an octave up, 200% long
                                     {0x6, 72, 0}, // the bend, on the note that sounds
                                     {0x9, 60, 3},
                                     {0x6, 60, 0}, // step 3, with the bend so far
                                     {0x8, 72, 0},
                                     {0x8, 60, 0}}));
}

struct PerNoteCase {
    const char* name;
    std::uint8_t status; // MIDI 2.0's
};

class PerNoteMessageTest : public ::testing::TestWithParam<PerNoteCase> {};

// A key's per-note message reaches the note that key sounds, on its number,
// and nothing while the key sounds no note.
TEST_P(PerNoteMessageTest, GoesToTheNotesOfItsKey) {
    PatternRig rig;
    rig.set(PatternPin::Octaves, 1);
    rig.key(C, 100).key(E, 100);
    const std::uint8_t status = GetParam().status;
    rig.midi(rise(2) + 20, {0x40, byte(status << 4), byte(E), 7, 0x12, 0x34, 0x56, 0x78}); // step 2 plays E
    rig.midi(rise(2) + 30, {0x40, byte(status << 4), byte(C), 7, 0x12, 0x34, 0x56, 0x78}); // C sounds no note now
    rig.clock(firstRise, 2, period, high).play(rise(4));
    std::vector<PatternRig::Sent> moved;
    for (const PatternRig::Sent& sent : rig.sent()) {
        if ((sent.bytes[1] >> 4) == status) {
            moved.push_back(sent);
        }
    }
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].frame, rise(2) + 20);
    EXPECT_EQ(moved[0].bytes,
              (std::array<std::uint8_t, 8>{0x40, byte(status << 4), byte(E), 7, 0x12, 0x34, 0x56, 0x78}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, PerNoteMessageTest,
                         ::testing::Values(PerNoteCase{"RegisteredController", 0x0},
                                           PerNoteCase{"AssignableController", 0x1}, PerNoteCase{"PitchBend", 0x6},
                                           PerNoteCase{"PolyPressure", 0xA}, PerNoteCase{"Management", 0xF}),
                         [](const ::testing::TestParamInfo<PerNoteCase>& info) { return info.param.name; });

TEST(PerNoteTest, MidiOnePolyPressureGoesToTheNotesOfItsKey) {
    PatternRig rig;
    rig.set(PatternPin::Octaves, 1);
    rig.key(C, 100).key(E, 100);
    rig.midi(rise(2) + 20, {0xA0, byte(E), 90});
    rig.clock(firstRise, 2, period, high).play(rise(4));
    int pressures = 0;
    for (const PatternRig::Sent& sent : rig.sent()) {
        pressures += (sent.bytes[1] >> 4) == 0xA && sent.bytes[2] == E ? 1 : 0;
    }
    EXPECT_EQ(pressures, 1);
}

TEST(KeysTest, MidiOnePacketsKeepTheirGroupAndVelocityZeroLetsGo) {
    PatternRig rig;
    rig.midi(100, {0x25, 0x92, byte(C), 100});        // group 5, channel 2
    rig.midi(rise(2) + 50, {0x25, 0x92, byte(C), 0}); // a note-on of velocity 0 lets go
    rig.clock(firstRise, 4, period, high).set(PatternPin::Gate, 8).play(rise(6));
    const std::vector<PatternRig::Note> notes = rig.notes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].group, 5);
    EXPECT_EQ(notes[0].channel, 2);
    EXPECT_EQ(notes[1].off, rise(2) + 50);
}

TEST(KeysTest, AFirstKeyWhileTheClockIsHighStrikesAtOnce) {
    PatternRig rig;
    rig.key(C, rise(2) + 50).key(E, rise(2) + 60);
    rig.clock(firstRise, 3, period, high).play(rise(5));
    EXPECT_EQ(rig.pitches(), (std::vector<int>{C, E}));
    EXPECT_EQ(rig.notes()[0].on, rise(2) + 50);
    EXPECT_EQ(rig.notes()[0].off, rise(2) + high);
}

TEST(KeysTest, AllNotesOffEndsEverythingForgetsTheLatchAndPassesOn) {
    PatternRig rig;
    rig.set(PatternPin::Latch, static_cast<int>(LatchMode::Hold)).set(PatternPin::Gate, 8);
    rig.key(C, 100, 200).midi(rise(2) + 40, {0xB0, 123, 0});
    rig.clock(firstRise, 4, period, high).play(rise(6));
    const std::vector<PatternRig::Note> notes = rig.notes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(offsets(rig), (std::vector<std::int64_t>{rise(1) + high, rise(2) + 40}));
    EXPECT_EQ(rig.sent().back().frame, rise(2) + 40);
    EXPECT_EQ(rig.sent().back().bytes[2], 123);
}

TEST(KeysTest, AnOrderChangeEndsTheSoundingNoteOnItsPitch) {
    PatternRig rig;
    rig.key(C, 100).key(E, 100).set(PatternPin::Gate, 8).set(PatternPin::Octaves, 1);
    rig.set(PatternPin::Octaves, 2, rise(2) + 70);
    rig.clock(firstRise, 2, period, high).play(rise(4));
    const std::vector<PatternRig::Note> notes = rig.notes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[1].pitch, E);
    EXPECT_EQ(notes[1].off, rise(2) + 70);
}

// A controller, or a registered controller's bank, past seven bits is no
// MIDI a receiver can take: it is not passed on (a receiver reading its low
// bits would hear all sound off here). A per-note controller's index has
// eight bits: it goes to the key's note.
TEST(KeysTest, ControllersPastSevenBitsAreNotPassedOn) {
    PatternRig rig;
    rig.midi(10, {0x40, 0xB0, 0xF8, 0, 0xFF, 0xFF, 0xFF, 0xFF}); // "controller 248"
    rig.midi(20, {0x40, 0xB0, 7, 0, 0x80, 0, 0, 0});             // volume
    rig.midi(25, {0x40, 0x20, 0x80, 1, 0x80, 0, 0, 0});          // a registered controller of "bank 128"
    rig.key(C, 30);
    rig.midi(firstRise + 10, {0x40, 0x00, byte(C), 0x90, 1, 2, 3, 4}); // per-note controller 144 of C
    rig.clock(firstRise, 1, period, high).play(rise(2));
    std::vector<std::int64_t> frames;
    for (const PatternRig::Sent& sent : rig.sent()) {
        if ((sent.bytes[1] >> 4) != 0x9 && (sent.bytes[1] >> 4) != 0x8) {
            frames.push_back(sent.frame);
        }
    }
    EXPECT_EQ(frames, (std::vector<std::int64_t>{20, firstRise + 10}));
}

TEST(KeysTest, OtherMessagesPassAndBadNotesDoNothing) {
    PatternRig rig;
    rig.midi(10, {0xC3, 5}).midi(20, {0x40, 0x90, 200, 0, 0x80, 0, 0, 0}); // a program; a note past 127
    rig.clock(firstRise, 2, period, high).play(rise(3));
    ASSERT_EQ(rig.sent().size(), 1u);
    EXPECT_EQ(rig.sent()[0].frame, 10);
    EXPECT_EQ(rig.sent()[0].bytes[1], 0xC3);
}

} // namespace
