#include "midi/midi2_input.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "midi/scaling.h"
#include "tests/support/counting_allocator.h"

namespace {

using gmpi::midi::message_view;
using gmpi::midi::Midi2Input;
using Bytes = std::vector<std::uint8_t>;

struct InputCase {
    std::string name;
    Bytes input;
    Bytes expected; // one message out, with the input's timestamp
};

void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class Midi2InputTest : public ::testing::TestWithParam<InputCase> {
protected:
    void send(const Bytes& bytes, std::int32_t timestamp) {
        input.processMidi(message_view(bytes.data(), static_cast<std::int32_t>(bytes.size())), timestamp);
    }

    std::vector<Bytes> outputs;
    std::vector<int> timestamps;
    Midi2Input input{[this](message_view m, int t) {
        outputs.emplace_back(m.data(), m.data() + m.size());
        timestamps.push_back(t);
    }};
};

// Every form a host sends, as MIDI 2.0 with min-centre-max values: a MIDI
// 1.0 velocity of 64 is 0x8000, as a fixed "64" scaled by scaleUpBits is.
TEST_P(Midi2InputTest, GivesTheMidi2MessageWithMinCentreMaxValues) {
    const InputCase& c = GetParam();
    send(c.input, 7);
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0], c.expected);
    EXPECT_EQ(timestamps[0], 7);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, Midi2InputTest,
    ::testing::Values(
        InputCase{"NoteOnVelocity64", {0x91, 60, 64}, {0x40, 0x91, 60, 0, 0x80, 0x00, 0, 0}},
        InputCase{"NoteOnVelocity1", {0x90, 60, 1}, {0x40, 0x90, 60, 0, 0x02, 0x00, 0, 0}},
        InputCase{"NoteOnVelocity127", {0x90, 60, 127}, {0x40, 0x90, 60, 0, 0xFF, 0xFF, 0, 0}},
        InputCase{"NoteOnVelocity0IsANoteOff", {0x90, 60, 0}, {0x40, 0x80, 60, 0, 0, 0, 0, 0}},
        InputCase{"NoteOffVelocity64", {0x80, 60, 64}, {0x40, 0x80, 60, 0, 0x80, 0x00, 0, 0}},
        InputCase{"ControllerCentre", {0xB2, 7, 64}, {0x40, 0xB2, 7, 0, 0x80, 0, 0, 0}},
        InputCase{"ControllerTop", {0xB2, 7, 127}, {0x40, 0xB2, 7, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        InputCase{"ChannelPressure", {0xD3, 65}, {0x40, 0xD3, 0, 0, 0x82, 0x08, 0x20, 0x82}},
        InputCase{"PitchBendCentre", {0xE0, 0x00, 0x40}, {0x40, 0xE0, 0, 0, 0x80, 0, 0, 0}},
        InputCase{"PitchBendTop", {0xE0, 0x7F, 0x7F}, {0x40, 0xE0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        InputCase{"PitchBendBottom", {0xE0, 0x00, 0x00}, {0x40, 0xE0, 0, 0, 0, 0, 0, 0}},
        // MIDI 1.0 in a 32-bit packet: converted as its bytes are, in the packet's group.
        InputCase{"PacketNoteOnKeepsItsGroup", {0x25, 0x93, 62, 64}, {0x45, 0x93, 62, 0, 0x80, 0x00, 0, 0}},
        InputCase{"PacketNoteOnVelocity0", {0x2F, 0x90, 62, 0}, {0x4F, 0x80, 62, 0, 0, 0, 0, 0}},
        InputCase{"PacketProgramChange", {0x22, 0xC4, 9, 0}, {0x42, 0xC4, 0, 0, 9, 0, 0, 0}},
        // MIDI 2.0 comes as it is.
        InputCase{"Midi2NoteOn", {0x43, 0x95, 60, 0, 0x12, 0x34, 0, 0}, {0x43, 0x95, 60, 0, 0x12, 0x34, 0, 0}}),
    [](const auto& info) { return info.param.name; });

// One form ends where it ends: a packet's group is not carried to the MIDI
// 1.0 bytes that follow it, and nothing is allocated on the way.
TEST(Midi2InputAlone, APacketsGroupStaysWithItsOwnMessage) {
    std::array<std::uint8_t, 2> firstBytes{};
    std::size_t seen = 0;
    Midi2Input input([&](message_view m, int) {
        if (seen < firstBytes.size()) {
            firstBytes[seen] = m[0];
        }
        ++seen;
    });
    const std::array<std::uint8_t, 4> packet{0x27, 0x90, 60, 100};
    const std::array<std::uint8_t, 3> bytes{0x90, 61, 100};
    const AllocationCounter counter;
    input.processMidi(message_view(packet.data(), 4), 0);
    input.processMidi(message_view(bytes.data(), 3), 1);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(seen, 2u);
    EXPECT_EQ(firstBytes, (std::array<std::uint8_t, 2>{0x47, 0x40}));
}

// A MIDI 1.0 packet cut short gives nothing: nothing is read past its bytes.
TEST_F(Midi2InputTest, ShortMidi1PacketsGiveNothing) {
    send({0x21, 0x90, 60}, 0); // three bytes: no packet
    send({0x21}, 0);
    EXPECT_TRUE(outputs.empty());
}

} // namespace
