#include "framework/mp_timed_base.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/midi_pins.h"
#include "host/event_list.h"
#include "tests/support/counting_allocator.h"
#include "tests/support/recording_host.h"

namespace {

constexpr std::int32_t midiInPin = 0;
constexpr std::int64_t delay = 100;

// An echo, the shape of a module that keeps time: each MIDI 1.0 message it
// takes goes out again `delay` frames later, however the blocks fall. The
// guide's time-keeping section shows this plugin.
class Echo final : public MpTimedBase {
public:
    Echo() {
        registerPin(midiIn);
        registerPin(midiOut);
    }

    void receiveMidi(std::int32_t, const std::uint8_t* bytes, std::int32_t size) noexcept override {
        catchUp(now()); // what came due at this frame goes first
        if (size == 3 && bytes[1] == probeNote) {
            for (const std::int64_t frame : probeFrames) {
                sendAt(frame);
            }
            return;
        }
        if (size != 3 || count == pending.size()) {
            return;
        }
        pending[(first + count++) % pending.size()] = {now() + delay, {bytes[0], bytes[1], bytes[2]}};
    }

    // Sends every echo due at or before frame, in order: the kit calls it as
    // the block runs, and receiveMidi above before it takes an event.
    void runDue(std::int64_t frame) noexcept override {
        while (count > 0 && pending[first].due <= frame) {
            const Repeat& due = pending[first];
            midiOut.sendMidi(due.bytes.data(), 3, timestampOf(due.due));
            first = (first + 1) % pending.size();
            --count;
        }
    }

    // For a test: this note, instead of an echo, sends at once one output
    // stamped at each of these frames.
    static constexpr std::uint8_t probeNote = 127;
    std::array<std::int64_t, 3> probeFrames{};

private:
    void sendAt(std::int64_t frame) noexcept {
        const std::uint8_t bytes[3] = {0x90, probeNote, 1};
        midiOut.sendMidi(bytes, 3, timestampOf(frame));
    }

    struct Repeat {
        std::int64_t due;
        std::array<std::uint8_t, 3> bytes;
    };
    std::array<Repeat, 64> pending{};
    std::size_t first = 0, count = 0;
    MidiInPin midiIn;
    MidiOutPin midiOut;
};

struct Played {
    std::int64_t frame;
    std::uint8_t note;
    bool operator==(const Played&) const = default;
};

// Plays keys at absolute frames through blocks of `block`, and gives every
// output at its absolute frame.
std::vector<Played> play(const std::vector<std::pair<std::int64_t, std::uint8_t>>& keys, std::int32_t block,
                         std::int64_t frames, int* sleepRequests = nullptr) {
    RecordingHost host;
    auto* echo = new Echo();
    echo->attachHost(host.unknown());
    std::vector<Played> played;
    for (std::int64_t start = 0; start < frames; start += block) {
        EventList events;
        for (const auto& [frame, note] : keys) {
            if (frame >= start && frame < start + block) {
                const std::uint8_t bytes[3] = {0x90, note, 100};
                events.midi(static_cast<std::int32_t>(frame - start), midiInPin, bytes);
            }
        }
        host.outputs.clear();
        echo->processBlock(block, events.first());
        for (const RecordingHost::Output& output : host.outputs) {
            played.push_back({start + output.timestamp, output.bytes[1]});
        }
    }
    if (sleepRequests != nullptr) {
        *sleepRequests = host.sleepRequests;
    }
    echo->release();
    return played;
}

class TimedBlocksTest : public ::testing::TestWithParam<std::int32_t> {};

// Work due in a later block, in the middle of one or at its first frame goes
// out at its frame, whatever the block lengths; and the plugin never asks to
// sleep, since its work comes due while no event comes.
TEST_P(TimedBlocksTest, WorkComesDueAtItsFrameWhateverTheBlocks) {
    int sleepRequests = -1;
    const std::vector<Played> played =
        play({{0, 60}, {30, 61}, {4000, 62}, {4060, 63}}, GetParam(), 8192, &sleepRequests);
    EXPECT_EQ(played, (std::vector<Played>{{100, 60}, {130, 61}, {4100, 62}, {4160, 63}}));
    EXPECT_EQ(sleepRequests, 0);
}

INSTANTIATE_TEST_SUITE_P(Lengths, TimedBlocksTest, ::testing::Values(1, 7, 64, 100, 441, 4096));

// A host's group out of frame order counts as coming at the latest frame
// already handled: time never runs back, so neither does an echo.
TEST(TimedBaseTest, TimeNeverRunsBack) {
    RecordingHost host;
    auto* echo = new Echo();
    echo->attachHost(host.unknown());
    EventList events;
    const std::uint8_t early[3] = {0x90, 60, 1}, late[3] = {0x90, 61, 1};
    events.midi(50, midiInPin, early);
    events.midi(20, midiInPin, late); // out of order
    echo->processBlock(64, events.first());
    echo->processBlock(256, nullptr);
    ASSERT_EQ(host.outputs.size(), 2u);
    EXPECT_EQ(host.outputs[0].timestamp, 50 + delay - 64);
    EXPECT_EQ(host.outputs[1].timestamp, 50 + delay - 64); // not 20 + delay
    echo->release();
}

// An output stamped before its block goes out at the block's start, and one
// stamped before the output before it right after that one.
TEST(TimedBaseTest, NoOutputBeforeItsBlockOrThePreviousOne) {
    RecordingHost host;
    auto* echo = new Echo();
    echo->attachHost(host.unknown());
    echo->probeFrames = {0, 100, 90}; // in a block from frame 64
    echo->processBlock(64, nullptr);
    EventList events;
    const std::uint8_t probe[3] = {0x90, Echo::probeNote, 1};
    events.midi(10, midiInPin, probe);
    echo->processBlock(64, events.first());
    ASSERT_EQ(host.outputs.size(), 3u);
    EXPECT_EQ(host.outputs[0].timestamp, 0);
    EXPECT_EQ(host.outputs[1].timestamp, 36);
    EXPECT_EQ(host.outputs[2].timestamp, 36);
    echo->release();
}

TEST(TimedBaseTest, BlocksAllocateNothing) {
    RecordingHost host;
    auto* echo = new Echo();
    echo->attachHost(host.unknown());
    EventList events;
    const std::uint8_t key[3] = {0x90, 60, 1};
    events.midi(3, midiInPin, key);
    const AllocationCounter counter;
    echo->processBlock(64, events.first());
    echo->processBlock(64, nullptr);
    echo->processBlock(64, nullptr);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(host.outputs.size(), 1u);
    echo->release();
}

} // namespace
