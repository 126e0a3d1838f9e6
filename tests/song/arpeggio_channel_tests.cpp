/*
 * Checks which MIDI messages pass beside an arpeggio on one channel, and how that channel is
 * picked from the heard channels and those with a program. The first is a table of raw messages,
 * the second a few direct calls.
 */
#include "song/arpeggio_channel.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct CarryCase {
    const char* name;
    std::vector<std::uint8_t> message;
    // True blocks the source channel's own program change and bank select; its volume still
    // passes.
    bool programGiven;
    bool carried;
};

class ArpeggioChannelTest : public ::testing::TestWithParam<CarryCase> {};

// The arpeggio plays from channel 2 (index 1).
TEST_P(ArpeggioChannelTest, CarriesTheSourcesProgramVolumeAndPanAndEverythingElse) {
    const CarryCase& c = GetParam();
    EXPECT_EQ(ArpeggioChannel(1, c.programGiven).carries(c.message), c.carried);
}

// The status byte's low four bits are the channel: 0xC1 is the source's program, 0xC0 another's.
// From other channels, program, bank, volume and pan stop, while pedal, bend, pressure and notes
// pass.
INSTANTIATE_TEST_SUITE_P(
    Messages, ArpeggioChannelTest,
    ::testing::Values(
        CarryCase{"SourcesProgram", {0xC1, 24}, false, true},
        CarryCase{"SourcesProgramWhenOneIsGiven", {0xC1, 24}, true, false},
        CarryCase{"OtherProgram", {0xC0, 40}, false, false}, CarryCase{"OtherBankSelect", {0xB3, 0, 1}, false, false},
        CarryCase{"SourcesBankSelectWhenAProgramIsGiven", {0xB1, 32, 1}, true, false},
        CarryCase{"SourcesVolume", {0xB1, 7, 90}, true, true}, CarryCase{"OtherVolume", {0xB0, 7, 90}, false, false},
        CarryCase{"OtherPan", {0xB5, 10, 0}, false, false}, CarryCase{"OtherPedal", {0xB0, 64, 127}, false, true},
        CarryCase{"OtherBend", {0xE0, 0, 0x50}, false, true}, CarryCase{"OtherPressure", {0xD0, 30}, false, true},
        CarryCase{"Note", {0x90, 60, 100}, false, true}, CarryCase{"Clock", {0xF8}, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ArpeggioChannelTest, PlaysFromTheLowestHeardChannelWithAProgram) {
    std::array<bool, 16> heard{}, programs{};
    heard[3] = heard[5] = heard[7] = true;
    EXPECT_EQ(sourceChannel(heard, programs), 3) << "no programs: the lowest heard";
    programs[0] = programs[5] = programs[7] = true;
    EXPECT_EQ(sourceChannel(heard, programs), 5) << "channel 1's program is not heard";
    // With no channel heard the answer falls back to 0, whatever programs there are.
    EXPECT_EQ(sourceChannel({}, programs), 0);
}

} // namespace
