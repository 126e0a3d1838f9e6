// The transposer example through its module file, as a host drives it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/event_list.h"
#include "host/module_file.h"
#include "host/plugin_instance.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Pins of Transposer.xml.
constexpr std::int32_t midiIn = 0, midiOut = 1, semitonesPin = 2, bypassPin = 3;

// One input: MIDI bytes, or a value for Semitones or Bypass.
struct Input {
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
    plugin.processBlock(frame + 1, events.first());
    std::vector<Bytes> out;
    for (std::size_t i = 0; i < plugin.outputs().size(); ++i) {
        EXPECT_EQ(plugin.outputs()[i].pinId, midiOut);
        out.emplace_back(plugin.outputs()[i].bytes.begin(), plugin.outputs()[i].bytes.end());
    }
    return out;
}

class TransposerTest : public ::testing::TestWithParam<TransposerCase> {};

TEST_P(TransposerTest, PlaysWhatAMusicianExpects) { EXPECT_EQ(played(GetParam().inputs), GetParam().expected); }

const TransposerCase cases[] = {
    {"NotesMoveBySemitones",
     {semitones(7), midi({0x90, 60, 100}), midi({0x80, 60, 40})},
     {{0x90, 67, 100}, {0x80, 67, 40}}},
    {"NoteOffAndPressureGoWhereTheNoteOnWent",
     {semitones(7), midi({0x91, 60, 100}), semitones(-5), midi({0xA1, 60, 30}), midi({0x91, 60, 0})},
     {{0x91, 67, 100}, {0xA1, 67, 30}, {0x91, 67, 0}}}, // a note-off in the form it came in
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
    {"Midi2PacketsComeOutAsMidi1",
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

INSTANTIATE_TEST_SUITE_P(Cases, TransposerTest, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<TransposerCase>& info) { return info.param.name; });

} // namespace
