/*
 * These tests queue timed events through the fixture's mode, clock and midi calls, deliver them as
 * one group with run(), and compare the exact messages and timestamps that come back. The plugin
 * keeps its state between groups, so a first run() usually sets the scene and the next one is
 * measured. They cover how keys start and join an arpeggio, how the pedal sustains them, which
 * messages pass through, and what is ended or lifted when Mode enters or leaves Off. Order within
 * one timestamp is part of each expectation.
 */
#include "tests/arpeggiator/arpeggiator_fixture.h"

namespace arpeggiator_test {
namespace {

using Arp = Arpeggiator;

TEST_F(ArpeggiatorTest, ModeOffPassesNotesAndPedalThroughAtTheirPositions) {
    // The mode gets a group of its own, so the list compared below holds just what the four MIDI
    // events cause.
    mode(0, Arp::Off).run();
    EXPECT_EQ(midi(3, key(60)).midi(9, pedalDown).midi(20, release(60)).midi(30, pedalUp).run(),
              (std::vector<Out>{{3, keyForwarded(60)},
                                {9, holdDown}, // the arpeggiator's own hold message comes first
                                {9, pedalDownForwarded},
                                {20, releaseForwarded(60)},
                                {30, holdUp},
                                {30, pedalUpForwarded}}));
}

TEST_F(ArpeggiatorTest, RepeatedPedalStateInModeOffSendsNoSecondHold) {
    mode(0, Arp::Off).run();
    midi(0, pedalDown).run();
    // The hold message marks a change of pedal state, and the state is already down here. The
    // player's own pedal message is still passed on.
    EXPECT_EQ(midi(5, pedalDown).run(), (std::vector<Out>{{5, pedalDownForwarded}}));
}

TEST_F(ArpeggiatorTest, KeysRecordedInModeOffAreArpeggiatedAfterTheSwitch) {
    mode(0, Arp::Off).midi(0, key(64)).midi(0, key(60)).run();
    mode(0, Arp::Up).run();
    // The keys went down as 64, 60, but Up plays by pitch: 60, 64, then round to 60. The switch
    // itself must not clear what was recorded.
    EXPECT_EQ(pulses(3), (std::vector<int>{60, 64, 60}));
}

TEST_F(ArpeggiatorTest, FirstKeyWhileClockIsHighStartsAtOnce) {
    mode(0, Arp::Up).clock(0, true).run();
    // Nothing was held at the rise, so this key takes the step itself at its own time, 12.
    // Velocity 64 of 127 is scaled to 16 bits: 64 * 65535 / 127 = 33025.5, cut to 33025 = 0x8101.
    EXPECT_EQ(midi(12, key(60, 64)).run(), (std::vector<Out>{{12, on(60, 0x8101)}})); // not forwarded
    EXPECT_EQ(clock(30, false).run(), (std::vector<Out>{{30, off(60)}}));
    midi(0, key(64)).run();
    // 60 is still down, so 64 joined the chord instead of starting a new one, and this rise moves
    // on from 60 to 64.
    EXPECT_EQ(clock(0, true).run(), (std::vector<Out>{{0, on(64)}}));
}

TEST_F(ArpeggiatorTest, FirstKeyWhileClockIsLowWaitsForTheRise) {
    mode(0, Arp::Up).run();
    // With the clock low the key is recorded and nothing is sent; the note takes the time of the
    // rise, 7, and not that of the key.
    EXPECT_TRUE(midi(5, key(60)).run().empty());
    EXPECT_EQ(clock(7, true).run(), (std::vector<Out>{{7, on(60)}}));
}

TEST_F(ArpeggiatorTest, FirstKeyAndClockRiseAtOneTimestampGiveOneNote) {
    mode(0, Arp::Up).run();
    // Either event alone would lead to a note at 5. Were both to step, the list would also hold a
    // note-off and a second note-on.
    EXPECT_EQ(midi(5, key(60)).clock(5, true).run(), (std::vector<Out>{{5, on(60)}}));
}

TEST_F(ArpeggiatorTest, SecondKeyNeverStepsByItself) {
    mode(0, Arp::Up).clock(0, true).midi(0, key(60)).run();
    // 60 is sounding and the clock stays high throughout, yet a key that joins others already down
    // waits for the next rise.
    EXPECT_TRUE(midi(10, key(64)).midi(20, key(67)).run().empty());
}

TEST_F(ArpeggiatorTest, PedalSustainsReleasedKeysUntilANewFirstKey) {
    mode(0, Arp::Up).midi(0, pedalDown).run();
    midi(0, key(60)).midi(0, key(64)).midi(1, release(60)).midi(1, release(64)).run();
    // Both keys were up before the first pulse, so these notes come from the pedal's hold alone.
    EXPECT_EQ(pulses(3), (std::vector<int>{60, 64, 60}));
    midi(0, key(70)).run(); // no key down: a new chord begins
    // 70 replaces the sustained 60 and 64. Had it joined them, the three pulses would have mixed
    // the old notes in.
    EXPECT_EQ(pulses(3), (std::vector<int>{70, 70, 70}));
}

TEST_F(ArpeggiatorTest, PedalReleaseWithNoKeyDownEndsTheNoteAndEmptiesTheArpeggio) {
    mode(0, Arp::Up).midi(0, pedalDown).midi(0, key(60)).midi(1, release(60)).run();
    clock(0, true).run();
    // The note ends at the time of the pedal, 6, without waiting for the clock to fall, because
    // nothing is held any longer.
    EXPECT_EQ(midi(6, pedalUp).run(), (std::vector<Out>{{6, off(60)}})); // the pedal is not forwarded
    EXPECT_TRUE(ArpeggiatorProbe::held(*plugin).empty());
    clock(0, false).run();
    EXPECT_TRUE(clock(0, true).run().empty());
}

TEST_F(ArpeggiatorTest, PedalReleaseKeepsKeysStillDown) {
    mode(0, Arp::Up).midi(0, pedalDown).midi(0, key(60)).midi(0, key(64)).midi(1, release(60)).run();
    midi(0, pedalUp).run();
    // Lifting the pedal cuts the held notes to the keys still down: 60 was released earlier and
    // drops out, 64 stays.
    EXPECT_EQ(pulses(2), (std::vector<int>{64, 64}));
}

TEST_F(ArpeggiatorTest, PedalThresholdIsHalfScale) {
    mode(0, Arp::Up).run();
    // The last four bytes are a 32-bit controller value, high byte first. 0x80000000 is the least
    // value that counts as down, and 0x7FFFFFFF just below it counts as up.
    midi(0, {0x40, 0xB0, 0x40, 0x00, 0x80, 0x00, 0x00, 0x00}).run();
    EXPECT_TRUE(ArpeggiatorProbe::state(*plugin).holdPedal);
    midi(0, {0x40, 0xB0, 0x40, 0x00, 0x7F, 0xFF, 0xFF, 0xFF}).run();
    EXPECT_FALSE(ArpeggiatorProbe::state(*plugin).holdPedal);
    // The same threshold applies to seven-bit values once scaled: 64 / 127 = 0.504 is down, 63 /
    // 127 = 0.496 is up.
    midi(0, {0xB0, 0x40, 0x40}).run(); // MIDI 1.0 value 64
    EXPECT_TRUE(ArpeggiatorProbe::state(*plugin).holdPedal);
    midi(0, {0xB0, 0x40, 0x3F}).run();
    EXPECT_FALSE(ArpeggiatorProbe::state(*plugin).holdPedal);
}

TEST_F(ArpeggiatorTest, AllNotesOffEndsTheNoteThenPassesOn) {
    mode(0, Arp::Up).midi(0, key(60)).run();
    clock(0, true).run();
    // The note-off has to precede the forwarded message. Unlike the pedal, this controller is
    // passed on while the arpeggio runs, rewritten from three bytes to eight.
    EXPECT_EQ(midi(4, {0xB0, 0x7B, 0x00}).run(),
              (std::vector<Out>{{4, off(60)}, {4, {0x40, 0xB0, 0x7B, 0x00, 0x00, 0x00, 0x00, 0x00}}}));
    // Both sets must be emptied: a key left in either would count as held or down when the next
    // one arrives.
    EXPECT_TRUE(ArpeggiatorProbe::held(*plugin).empty());
    EXPECT_TRUE(ArpeggiatorProbe::keys(*plugin).empty());
}

TEST_F(ArpeggiatorTest, ReleasingTheSoundingKeySendsNothingUntilTheFall) {
    mode(0, Arp::Up).midi(0, key(60)).run();
    clock(0, true).run();
    // A released key leaves the arpeggio, but the length of a note already sounding belongs to the
    // clock, so its note-off waits for the fall at 9.
    EXPECT_TRUE(midi(3, release(60)).run().empty());
    EXPECT_EQ(clock(9, false).run(), (std::vector<Out>{{9, off(60)}}));
}

// One incoming message with what must come out. The expectation is the same for each mode, so the
// mode is no part of the case.
struct PassCase {
    const char* name;
    Bytes input;
    Bytes output; // empty: nothing passes
};

class PassThroughTest : public ArpeggiatorTest, public ::testing::WithParamInterface<PassCase> {};

TEST_P(PassThroughTest, InEveryMode) {
    // One plugin walks through the five modes. The cases contain no note and no pedal message that
    // the plugin accepts, so one mode leaves nothing behind for the next to end or lift.
    for (int m : {Arp::Off, Arp::Up, Arp::Down, Arp::UpDown, Arp::Random}) {
        SCOPED_TRACE(m);
        mode(0, m).run();
        const std::vector<Out> sent = midi(2, GetParam().input).run();
        // A dropped message means no output at all, which is not the same as one output with zero
        // bytes, so it is compared separately.
        if (GetParam().output.empty()) {
            EXPECT_TRUE(sent.empty());
        } else {
            EXPECT_EQ(sent, (std::vector<Out>{{2, GetParam().output}}));
        }
    }
}

// Accepted MIDI 1.0 messages come out as eight bytes with the value stretched to 32 bits.
// Seven-bit 100 becomes 100 / 127 of full scale, expected as 0xC9932600 with a zero low byte.
// Pitch bend joins two seven-bit halves, low one first: 0x00, 0x40 is 8192 of 16384, so
// 0x80000000. A program number is not scaled and goes into the fifth byte. When one event carries
// two messages, the first is sent and the rest ignored.
INSTANTIATE_TEST_SUITE_P(
    Messages, PassThroughTest,
    ::testing::Values(PassCase{"PitchBend", {0xE3, 0x00, 0x40}, {0x40, 0xE3, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00}},
                      PassCase{"ProgramChange", {0xC1, 0x05}, {0x40, 0xC1, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00}},
                      PassCase{"ChannelPressure", {0xD0, 0x40}, {0x40, 0xD0, 0x00, 0x00, 0x81, 0x02, 0x04, 0x00}},
                      PassCase{"Volume", {0xB0, 0x07, 0x64}, {0x40, 0xB0, 0x07, 0x00, 0xC9, 0x93, 0x26, 0x00}},
                      PassCase{"PolyPressure", {0xA0, 0x3C, 0x40}, {0x40, 0xA0, 0x3C, 0x00, 0x81, 0x02, 0x04, 0x00}},
                      PassCase{"Midi1InUmpForm", {0x20, 0x90, 0x3C, 0x64}, {}},
                      PassCase{"DataMessage", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, {}},
                      PassCase{"SixteenByteChannelVoice", Bytes(16, 0x40), {}},
                      // What the boundary's header says is dropped or cut without a word.
                      PassCase{"UmpWordsInTheOtherByteOrder", {0x00, 0x07, 0xB0, 0x40, 0x00, 0x26, 0x93, 0xC9}, {}},
                      PassCase{"RunningStatusWithoutItsStatus", {0x07, 0x64}, {}},
                      PassCase{"SecondMessageOfAnEventIsIgnored",
                               {0xB0, 0x07, 0x64, 0xC1, 0x05},
                               {0x40, 0xB0, 0x07, 0x00, 0xC9, 0x93, 0x26, 0x00}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ArpeggiatorTest, NoteNumbersAbove127AreIgnored) {
    // Off would forward the key and Up would record it, so the range check has to hold on both
    // paths.
    for (int m : {Arp::Off, Arp::Up}) {
        mode(0, m).run();
        // 0xC8 is 200. Masking it to seven bits would turn it into note 72, so the message is
        // dropped whole instead.
        EXPECT_TRUE(midi(0, {0x40, 0x90, 0xC8, 0x00, 0xFF, 0xFF, 0x00, 0x00}).run().empty());
        EXPECT_TRUE(midi(0, {0x40, 0x80, 0xFF, 0x00, 0xFF, 0xFF, 0x00, 0x00}).run().empty());
        EXPECT_TRUE(midi(0, {0x90, 0x80, 0x40}).run().empty()); // MIDI 1.0 keeps all eight bits too
        EXPECT_TRUE(ArpeggiatorProbe::held(*plugin).empty());
        EXPECT_TRUE(ArpeggiatorProbe::keys(*plugin).empty());
    }
}

TEST_F(ArpeggiatorTest, LeavingModeOffEndsEveryForwardedNote) {
    mode(0, Arp::Off).run();
    // These calls just queue events; the single run() below delivers them as one group.
    midi(0, key(60));
    midi(0, {0x93, 62, 0x40});                               // channel 3
    midi(0, {0x42, 0x95, 64, 0x00, 0x80, 0x00, 0x00, 0x00}); // group 2, channel 5
    midi(0, {0x93, 65, 0x40}).midi(1, {0x83, 65, 0x40});     // ended while Off
    run();
    // Each note is ended on the group and channel it came in on, at the time of the mode change.
    // Group 2, channel 5 gives 0x40 | 2 and 0x80 | 5. Note 65 is absent because its own note-off
    // was already forwarded.
    EXPECT_EQ(mode(7, Arp::Up).run(), (std::vector<Out>{{7, off(60)},
                                                        {7, {0x40, 0x83, 62, 0x00, 0x7F, 0xFF, 0x00, 0x00}},
                                                        {7, {0x42, 0x85, 64, 0x00, 0x7F, 0xFF, 0x00, 0x00}}}));
    // The keys' own note-offs are no longer forwarded, and nothing is ended twice.
    EXPECT_TRUE(midi(0, release(60)).run().empty());
    // Going from one running mode to another has no forwarded notes to end; the list was used up
    // on leaving Off.
    EXPECT_TRUE(mode(0, Arp::Down).run().empty());
}

// The forwarded 48 and the stepped 48 share pitch and channel. A note-off sent after the new
// note-on would cut the new note short, so the old one has to be ended first.
TEST_F(ArpeggiatorTest, KeyThatStepsInTheModeChangeGroupFollowsTheEndOfForwardedNotes) {
    mode(0, Arp::Off).midi(0, key(48)).run();
    clock(0, true).run(); // no step while Off
    // The key steps in the MIDI pass, before onPinsChanged handles the Mode.
    EXPECT_EQ(mode(5, Arp::Up).midi(5, release(48)).midi(5, key(48)).run(),
              (std::vector<Out>{{5, off(48)}, {5, on(48)}}));
    // The note-off at 5 belonged to the forwarded key. The stepped note is still tracked as
    // sounding, and the fall ends it.
    EXPECT_EQ(clock(9, false).run(), (std::vector<Out>{{9, off(48)}}));
}

TEST_F(ArpeggiatorTest, KeyPassedInTheGroupThatSetsModeOffFollowsTheArpeggiosNoteOff) {
    mode(0, Arp::Up).midi(0, key(48)).clock(0, true).run(); // the arpeggio sounds 48
    // The key is up but its note sounds on, since the clock has not fallen. That leaves the
    // arpeggio's 48 to be ended by the switch to Off.
    midi(3, release(48)).run();
    // MIDI comes before onPinsChanged: the note-off must not follow the passed key.
    EXPECT_EQ(mode(5, Arp::Off).midi(5, key(48)).run(), (std::vector<Out>{{5, off(48)}, {5, keyForwarded(48)}}));
    EXPECT_EQ(mode(9, Arp::Up).run(), (std::vector<Out>{{9, off(48)}})); // the passed note, ended on leaving Off
}

TEST_F(ArpeggiatorTest, AllNotesOffInModeOffLeavesNothingToEndLater) {
    mode(0, Arp::Off).midi(0, key(60)).midi(0, {0x91, 62, 0x40}).run();
    midi(0, {0xB0, 0x7B, 0x00}).run(); // channel 0 only
    // Channel 0's note was dropped from the notes to end by the message on that channel. The note
    // on channel 1 still needs its note-off, status 0x81.
    EXPECT_EQ(mode(0, Arp::Up).run(), (std::vector<Out>{{0, {0x40, 0x81, 62, 0x00, 0x7F, 0xFF, 0x00, 0x00}}}));
}

// The pedal-up on a channel of the player's own, as the arpeggiator sends it.
Bytes pedalUpOn(int group, int channel) {
    // The or yields an int, and a braced list does not accept a narrowing int that is not
    // constant, hence the casts. Group 2, channel 5 gives 0x42, 0xB5, then controller 0x40 with a
    // 32-bit value of 0.
    return {static_cast<std::uint8_t>(0x40 | group),
            static_cast<std::uint8_t>(0xB0 | channel),
            0x40,
            0x00,
            0x00,
            0x00,
            0x00,
            0x00};
}

TEST_F(ArpeggiatorTest, LeavingModeOffLiftsAPedalItLetThroughOnAnotherChannel) {
    mode(0, Arp::Off).midi(0, {0xB3, 0x40, 0x7F}).midi(1, {0x93, 60, 100}).midi(2, {0x83, 60, 0x40}).run();
    // Two lifts are due: holdUp takes back the arpeggiator's own hold message, and the second one
    // reaches the channel on which the player's pedal was let through.
    EXPECT_EQ(mode(4, Arp::Up).run(), (std::vector<Out>{{4, holdUp}, {4, pedalUpOn(0, 3)}}));
    // The player's own pedal-up is the arpeggio's now, and nothing is lifted twice.
    EXPECT_TRUE(midi(0, {0xB3, 0x40, 0x00}).run().empty());
    // The pedal-up above was swallowed but did update the state, so entering Off shows no hold.
    EXPECT_TRUE(mode(0, Arp::Off).run().empty());
    EXPECT_TRUE(mode(0, Arp::Up).run().empty());
}

TEST_F(ArpeggiatorTest, PedalsAreLiftedAfterTheForwardedNotesEnd) {
    mode(0, Arp::Off).run();
    midi(0, {0x42, 0xB5, 0x40, 0x00, 0x00, 0x00, 0x00, 0x01}); // group 2, channel 5: the least value but 0
    midi(0, {0xB7, 0x40, 0x01}).midi(0, {0x97, 62, 100});      // channel 7
    midi(0, {0xB9, 0x40, 0x7F}).midi(1, {0xB9, 0x40, 0x00});   // channel 9, lifted while Off
    run();
    // Note-offs come first, then the lifts. Channel 7 precedes group 2, channel 5 although it was
    // pressed later, so the order is not that of arrival. holdUp is absent because channel 9's
    // release had already put the arpeggio's pedal up before the mode changed.
    EXPECT_EQ(mode(6, Arp::Up).run(),
              (std::vector<Out>{
                  {6, {0x40, 0x87, 62, 0x00, 0x7F, 0xFF, 0x00, 0x00}}, {6, pedalUpOn(0, 7)}, {6, pedalUpOn(2, 5)}}));
}

TEST_F(ArpeggiatorTest, PedalBelowTheThresholdLetThroughOnChannelZeroIsLiftedToo) {
    // Not down for the arpeggio (64 and below), but a synthesizer may half-pedal on it.
    mode(0, Arp::Off).midi(0, {0xB0, 0x40, 0x31}).run();
    // 0x31 is 49, under the threshold, so no hold was recorded as down. The one holdUp also serves
    // for channel 0, and no second pedal-up follows it.
    EXPECT_EQ(mode(0, Arp::Up).run(), (std::vector<Out>{{0, holdUp}}));
    EXPECT_TRUE(mode(0, Arp::Off).run().empty());
}

TEST_F(ArpeggiatorTest, AllNotesOffInModeOffLeavesThePedalToLift) {
    mode(0, Arp::Off).midi(0, {0xB3, 0x40, 0x7F}).midi(0, {0xB3, 0x7B, 0x00}).run();
    // The message takes notes off the list of things to end, but a pedal let through is a separate
    // record and outlives it.
    EXPECT_EQ(mode(0, Arp::Up).run(), (std::vector<Out>{{0, holdUp}, {0, pedalUpOn(0, 3)}}));
}

TEST_F(ArpeggiatorTest, KeyThatStepsWhileLeavingModeOffComesAfterThePedalIsLifted) {
    mode(0, Arp::Off).midi(0, {0xB3, 0x40, 0x7F}).clock(0, true).run();
    // The clock is already high, so the key steps at once. The three messages share timestamp 5,
    // so their order in the list is what puts the lifts before the new note.
    EXPECT_EQ(mode(5, Arp::Up).midi(5, key(48)).run(),
              (std::vector<Out>{{5, holdUp}, {5, pedalUpOn(0, 3)}, {5, on(48)}}));
}

TEST_F(ArpeggiatorTest, AnyPinIdIsMidiIn) {
    mode(0, Arp::Off).run();
    const std::uint8_t noteOn[3] = {0x90, 0x3C, 0x64};
    // The message goes straight to receiveMidi without the fixture's queue. No pin has the id 17,
    // and the key is forwarded all the same.
    plugin->receiveMidi(17, noteOn, 3);
    // A fatal check, so that the next line does not index an empty list.
    ASSERT_EQ(host.outputs.size(), 1u);
    EXPECT_EQ(host.outputs[0].data(), keyForwarded(60));
}

TEST_F(ArpeggiatorTest, DestroyingWhileANoteSoundsSendsNothing) {
    mode(0, Arp::Up).midi(0, key(60)).run();
    clock(0, true).run();
    const std::size_t before = host.outputs.size();
    plugin->release();
    // The release dropped the last reference, so the fixture's member must not keep pointing at
    // the destroyed object.
    plugin = nullptr;
    // The note is still sounding at this point, yet destruction sends no note-off; it does give
    // back both host references.
    EXPECT_EQ(host.outputs.size(), before);
    EXPECT_EQ(host.servicesReferences(), 0);
    EXPECT_EQ(host.auxReferences(), 0);
}

} // namespace
} // namespace arpeggiator_test
