/*
 * Checks the way down from MIDI 2.0 packets to MIDI 1.0 messages. One table of cases serves two
 * forms of the conversion: toMidi1, whose result is compared as a list of byte vectors, and
 * midi1Of, which fills a value without using the heap. Running both on the same rows keeps them in
 * agreement.
 */
#include "midi/midi2_to_midi1.h"

#include <gtest/gtest.h>

#include "tests/support/counting_allocator.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One packet may give several messages, or none: the list is empty for the system exclusive
// packet.
struct DownCase {
    Bytes midi2;
    std::vector<Bytes> midi1;
};

class ToMidi1Test : public ::testing::TestWithParam<DownCase> {};

TEST_P(ToMidi1Test, ScalesDownByTheMidi2Rules) {
    const Bytes& in = GetParam().midi2;
    EXPECT_EQ(toMidi1({in.data(), static_cast<std::int32_t>(in.size())}), GetParam().midi1);
}

// The form a real-time caller uses: the same messages, and no allocation.
TEST_P(ToMidi1Test, ValueFormGivesTheSameWithoutAllocating) {
    const Bytes& in = GetParam().midi2;
    // Lives outside the block below, so the result is still there once counting has ended.
    Midi1Messages messages;
    {
        // The block ends the counter's life before the vectors for the comparison are built, as
        // those do allocate.
        AllocationCounter counter;
        messages = midi1Of({in.data(), static_cast<std::int32_t>(in.size())});
        EXPECT_EQ(counter.allocations(), 0u);
    }
    std::vector<Bytes> out;
    // Only the first count entries belong to the result, and within an entry only the first size
    // bytes.
    for (std::size_t i = 0; i < messages.count; ++i) {
        out.emplace_back(messages.messages[i].bytes.begin(),
                         messages.messages[i].bytes.begin() + messages.messages[i].size);
    }
    EXPECT_EQ(out, GetParam().midi1);
}

// Scaling down keeps the top bits: velocity 0xC992 shifted right by 9 is 100. 0x00FF would become
// 0, which a receiver takes for a note-off, so a note-on is raised to 1. The registered parameter
// 1/2 unfolds into four control changes, selection first; its value 0x80000000 shifted right by 18
// is 8192, hence 64 and 0.
INSTANTIATE_TEST_SUITE_P(Messages, ToMidi1Test,
                         ::testing::Values(DownCase{{0x40, 0x90, 60, 0, 0xC9, 0x92, 0, 0}, {{0x90, 60, 100}}},
                                           DownCase{{0x40, 0x93, 60, 0, 0x00, 0xFF, 0, 0},
                                                    {{0x93, 60, 1}}}, // stays a note-on
                                           DownCase{{0x40, 0x80, 60, 0, 0x7F, 0xFF, 0, 0}, {{0x80, 60, 63}}},
                                           DownCase{{0x40, 0xB0, 64, 0, 0xCC, 0xCC, 0xCD, 0}, {{0xB0, 64, 102}}},
                                           DownCase{{0x40, 0xB2, 7, 0, 0xC9, 0x93, 0x26, 0}, {{0xB2, 7, 100}}},
                                           DownCase{{0x40, 0xE0, 0, 0, 0x80, 0, 0, 0}, {{0xE0, 0x00, 0x40}}},
                                           DownCase{{0x40, 0xC4, 0, 0, 5, 0, 0, 0}, {{0xC4, 5}}},
                                           DownCase{{0x40, 0xD1, 0, 0, 0x81, 0x02, 0x04, 0}, {{0xD1, 64}}},
                                           DownCase{{0x40, 0x20, 1, 2, 0x80, 0, 0, 0},
                                                    {{0xB0, 101, 1}, {0xB0, 100, 2}, {0xB0, 6, 64}, {0xB0, 38, 0}}},
                                           DownCase{{0x20, 0x90, 60, 100}, {{0x90, 60, 100}}},
                                           DownCase{{0x30, 0x04, 1, 2, 3, 4, 0, 0}, {}}));

} // namespace
