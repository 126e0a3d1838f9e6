/*
 * Checks that MessageBytes owns the bytes of one MIDI message, whether they fit its inline
 * capacity or need the heap. The parameterised tests run the same copies, moves and allocation
 * counts at sizes on both sides of that limit, and the rest cover comparison and use with the
 * midi1 functions.
 */
#include "midi/message_bytes.h"

#include <gtest/gtest.h>

#include <numeric>
#include <utility>
#include <vector>

#include "tests/support/counting_allocator.h"

using gmpi::midi::MessageBytes;

namespace {

// Counts up from F0 and wraps from FF to 00 at index 16, so neighbouring bytes differ and a
// shifted or cut copy shows.
std::vector<std::uint8_t> bytesOfSize(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0xF0});
    return bytes;
}

std::vector<std::uint8_t> contents(const MessageBytes& message) { return {message.begin(), message.end()}; }

// Sizes around the inline capacity, and a long system exclusive message.
class MessageBytesTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(MessageBytesTest, KeepsItsBytesThroughCopiesAndMoves) {
    const std::vector<std::uint8_t> original = bytesOfSize(GetParam());
    const MessageBytes message(original);
    ASSERT_EQ(message.size(), original.size());
    EXPECT_EQ(contents(message), original);

    MessageBytes copy(message);
    EXPECT_EQ(contents(copy), original);
    if (!original.empty()) {
        copy[0] = 0x90; // a copy owns its bytes
        EXPECT_EQ(message[0], original[0]);
    }

    MessageBytes moved(std::move(copy));
    EXPECT_TRUE(copy.empty()); // NOLINT(bugprone-use-after-move): moved-from is empty, by contract
    // Starts with three other bytes, so the assignment has to replace both contents and size.
    MessageBytes assigned{0x80, 60, 64};
    assigned = message;
    EXPECT_EQ(assigned, message);
    assigned = std::move(moved);
    // The bytes came from copy through moved, so the first is the 0x90 written above, not the
    // original F0.
    EXPECT_EQ(assigned[0], original.empty() ? 0 : 0x90);
    MessageBytes& self = assigned;
    assigned = self;
    EXPECT_EQ(assigned.size(), original.size());
}

TEST_P(MessageBytesTest, AllocatesOnlyPastItsInlineCapacity) {
    const std::vector<std::uint8_t> original = bytesOfSize(GetParam());
    // Starts after original is built, so that vector's own allocation is not counted.
    const AllocationCounter counter;
    const MessageBytes message(original);
    const MessageBytes copy(message);
    const MessageBytes moved(MessageBytes{original});
    // One allocation for each of the three messages; the temporary behind the last adds none.
    EXPECT_EQ(counter.allocations(), GetParam() > MessageBytes::inlineCapacity ? 3u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MessageBytesTest, ::testing::Values(0, 1, 3, 7, 8, 9, 16, 300));

TEST(MessageBytesCompareTest, EqualByContentsAlone) {
    EXPECT_EQ(MessageBytes({0x90, 60, 100}), MessageBytes(std::vector<std::uint8_t>{0x90, 60, 100}));
    EXPECT_NE(MessageBytes({0x90, 60, 100}), MessageBytes({0x90, 60}));
    EXPECT_NE(MessageBytes({0x90, 60, 100}), MessageBytes({0x90, 60, 101}));
    EXPECT_EQ(MessageBytes(gmpi::midi1::makeNoteOn(60, 100, gmpi::midi::Channel(0))), MessageBytes({0x90, 60, 100}));
    EXPECT_EQ(MessageBytes(bytesOfSize(20)), MessageBytes(bytesOfSize(20)));
}

TEST(MessageBytesCompareTest, PredicatesAndViewsSeeTheBytes) {
    const MessageBytes noteOn{0x93, 61, 90};
    EXPECT_TRUE(gmpi::midi1::isNoteOn(noteOn));
    // The low four bits of 0x93: channels count from 0.
    EXPECT_EQ(gmpi::midi1::channelOf(noteOn), 3);
    EXPECT_EQ(noteOn.view().size(), 3);
    EXPECT_EQ(noteOn.view()[1], 61);
}

} // namespace
