// The transposer example through its module file, as a host drives it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/event_list.h"
#include "host/module_file.h"
#include "host/plugin_instance.h"
#include "midi/midi1.h"
#include "midi/midi2_to_midi1.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Pins of Transposer.xml.
constexpr std::int32_t midiIn = 0, midiOut = 1, semitonesPin = 2, bypassPin = 3;

// One input: MIDI bytes, or a value for Semitones or Bypass.
struct Input {
    // Decides which of the other two members counts: midi for midiIn, value for the other pins.
    std::int32_t pin;
    Bytes midi;
    std::int32_t value = 0;
};
Input midi(Bytes bytes) { return {midiIn, std::move(bytes)}; }
Input semitones(std::int32_t v) { return {semitonesPin, {}, v}; }
Input bypass(bool on) { return {bypassPin, {}, on ? 1 : 0}; }

struct TransposerCase {
    std::string name;
    std::vector<Input> inputs; // one per frame, in one block
    std::vector<Bytes> expected;
};

// What the plugin sent, in the form it sent it.
std::vector<Bytes> played(const std::vector<Input>& inputs) {
    ModuleFile module(TRANSPOSER_MODULE_PATH);
    PluginInstance plugin(module, "QV Transposer");
    EventList events;
    std::int32_t frame = 0;
    for (const Input& input : inputs) {
        if (input.pin == midiIn) {
            events.midi(frame++, midiIn, input.midi);
        } else {
            events.value(frame++, input.pin, input.value);
        }
    }
    // Inputs sit on frames 0, 1, 2 and so on, and the block ends one frame past the count: three
    // inputs give a block of 4.
    plugin.processBlock(frame + 1, events.first());
    std::vector<Bytes> out;
    for (std::size_t i = 0; i < plugin.outputs().size(); ++i) {
        EXPECT_EQ(plugin.outputs()[i].pinId, midiOut);
        out.emplace_back(plugin.outputs()[i].bytes.begin(), plugin.outputs()[i].bytes.end());
    }
    return out;
}

// The same as a MIDI 1.0 host hears it: MIDI 2.0 taken down, MIDI 1.0 as it is.
std::vector<Bytes> heard(const std::vector<Input>& inputs) {
    std::vector<Bytes> out;
    for (const Bytes& message : played(inputs)) {
        if (gmpi::midi1::isStatus(message[0])) {
            out.push_back(message);
            continue;
        }
        const std::vector<Bytes> down = toMidi1({message.data(), static_cast<std::int32_t>(message.size())});
        EXPECT_FALSE(down.empty()) << "a packet a MIDI 1.0 host cannot take";
        out.insert(out.end(), down.begin(), down.end());
    }
    return out;
}

class TransposerTest : public ::testing::TestWithParam<TransposerCase> {};

TEST_P(TransposerTest, PlaysWhatAMusicianExpects) { EXPECT_EQ(heard(GetParam().inputs), GetParam().expected); }

const TransposerCase cases[] = {
    {"NotesMoveBySemitones",
     {semitones(7), midi({0x90, 60, 100}), midi({0x80, 60, 40})},
     {{0x90, 67, 100}, {0x80, 67, 40}}},
    {"NoteOffAndPressureGoWhereTheNoteOnWent",
     {semitones(7), midi({0x91, 60, 100}), semitones(-5), midi({0xA1, 60, 30}), midi({0x91, 60, 0})},
     {{0x91, 67, 100}, {0xA1, 67, 30}, {0x81, 67, 0}}}, // a note-on of velocity 0 ends the note: a note-off
    {"BypassLetsNotesThroughAndEndsNoNoteWrong",
     {semitones(3), midi({0x90, 60, 100}), bypass(true), midi({0x90, 62, 90}), midi({0x80, 60, 0}),
      midi({0x80, 62, 0})},
     {{0x90, 63, 100}, {0x90, 62, 90}, {0x80, 63, 0}, {0x80, 62, 0}}},
    {"NotesMovedOutOfRangeAreNotSentNorAnythingOfThem",
     {semitones(24), midi({0x90, 110, 100}), midi({0xA0, 110, 5}), midi({0x80, 110, 0}), semitones(-24),
      midi({0x90, 10, 100})},
     {}},
    {"ValuesPastTheListCountAsItsEnd", {semitones(1000), midi({0x90, 60, 100})}, {{0x90, 84, 100}}},
    {"TwoKeysOnOnePitchStrikeItOnce",
     {midi({0x90, 64, 100}), semitones(4), midi({0x90, 60, 90}), midi({0x80, 64, 0}), midi({0x80, 60, 0})},
     {{0x90, 64, 100}, {0x80, 64, 64}, {0x90, 64, 90}, {0x80, 64, 0}}},
    {"AKeyStruckAgainEndsThePitchItHad",
     {semitones(2), midi({0x90, 60, 100}), semitones(5), midi({0x90, 60, 80})},
     {{0x90, 62, 100}, {0x80, 62, 64}, {0x90, 65, 80}}},
    // A MIDI 2.0 note-on of velocity 0x8000 is MIDI 1.0 velocity 64.
    {"Midi2PacketsAreHeardAsMidi1",
     {semitones(2), midi({0x40, 0x92, 60, 0, 0x80, 0x00, 0, 0}), midi({0x40, 0x82, 60, 0, 0, 0, 0, 0})},
     {{0x92, 62, 64}, {0x82, 62, 0}}},
    // Downstream ends the channel's notes: a key struck again after it ends nothing more.
    {"AllNotesOffForgetsTheChannelsNotes",
     {semitones(2), midi({0x90, 60, 100}), midi({0xB0, 123, 0}), midi({0x90, 60, 90}), midi({0x80, 60, 0})},
     {{0x90, 62, 100}, {0xB0, 123, 0}, {0x90, 62, 90}, {0x80, 62, 0}}},
    {"OtherMessagesPassAndMalformedOnesAreDropped",
     {midi({0xB0, 7, 100}), midi({0xC3, 5}), midi({0x90, 60}), midi({0x90, 60, 100, 62, 100}), midi({0xF4}),
      midi({0xF0, 0x7E, 0x90, 0xF7}), midi({0xF0, 0x7E, 0x7F, 0xF7})},
     {{0xB0, 7, 100}, {0xC3, 5}, {0xF0, 0x7E, 0x7F, 0xF7}}},
};

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TransposerTest, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<TransposerCase>& info) { return info.param.name; });

// What MIDI 1.0 cannot carry leaves as it came: the group, a 16-bit
// velocity, a note's attribute, the per-note messages.
class TransposerMidi2Test : public ::testing::TestWithParam<TransposerCase> {};

TEST_P(TransposerMidi2Test, KeepsAllAPacketCarries) { EXPECT_EQ(played(GetParam().inputs), GetParam().expected); }

const TransposerCase midi2Cases[] = {
    {"ANoteKeepsItsGroupVelocityAndAttribute",
     {semitones(2), midi({0x43, 0x95, 60, 0x03, 0x81, 0x23, 0x12, 0x34})},
     {{0x43, 0x95, 62, 0x03, 0x81, 0x23, 0x12, 0x34}}},
    {"AMidi1PacketKeepsItsGroup",
     {semitones(2), midi({0x27, 0x91, 60, 64}), midi({0x27, 0x81, 60, 64})},
     {{0x47, 0x91, 62, 0, 0x80, 0x00, 0, 0}, {0x47, 0x81, 62, 0, 0x80, 0x00, 0, 0}}},
    {"PerNoteMessagesGoWhereTheirNoteWent",
     {semitones(2), midi({0x40, 0x90, 60, 0, 0x80, 0x00, 0, 0}), semitones(5), midi({0x40, 0x60, 60, 0, 0x90, 0, 0, 0}),
      midi({0x40, 0x00, 60, 7, 0x12, 0x34, 0x56, 0x78}),
      midi({0x40, 0x61, 61, 0, 0x90, 0, 0, 0})}, // a note that is not sounding: nothing
     {{0x40, 0x90, 62, 0, 0x80, 0x00, 0, 0},
      {0x40, 0x60, 62, 0, 0x90, 0, 0, 0},
      {0x40, 0x00, 62, 7, 0x12, 0x34, 0x56, 0x78}}},
    {"OneKeyInTwoGroupsIsTwoNotes",
     {semitones(2), midi({0x40, 0x90, 60, 0, 0x80, 0x00, 0, 0}), midi({0x41, 0x90, 60, 0, 0x80, 0x00, 0, 0}),
      midi({0x41, 0x80, 60, 0, 0, 0, 0, 0})},
     {{0x40, 0x90, 62, 0, 0x80, 0x00, 0, 0}, {0x41, 0x90, 62, 0, 0x80, 0x00, 0, 0}, {0x41, 0x80, 62, 0, 0, 0, 0, 0}}},
    // Data names no note: sent as it came, in bytes or in packets.
    {"SystemExclusivePassesInItsForm",
     {midi({0xF0, 0x7E, 0x7F, 0xF7}), midi({0x30, 0x02, 0x7E, 0x7F, 0, 0, 0, 0})},
     {{0xF0, 0x7E, 0x7F, 0xF7}, {0x30, 0x02, 0x7E, 0x7F, 0, 0, 0, 0}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, TransposerMidi2Test, ::testing::ValuesIn(midi2Cases),
                         [](const ::testing::TestParamInfo<TransposerCase>& info) { return info.param.name; });

} // namespace
