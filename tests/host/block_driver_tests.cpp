/*
 * Drives the arpeggiator through a block driver: events are queued with a frame each, then one
 * call runs the block and returns what the plugin sent. The queue has a fixed capacity given at
 * construction and is empty again after the run. An event beyond that capacity is refused and
 * counted, without allocating memory.
 */
#include "host/block_driver.h"

#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "host/module_file.h"
#include "tests/support/counting_allocator.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class BlockDriverTest : public ::testing::Test {
protected:
    std::int32_t pin(const char* name) const { return plugin.description().pin(name).id; }

    // Declared before the plugin, which is created from it, so that it is also destroyed after it.
    ModuleFile module{ARPEGGIATOR_MODULE_PATH};
    PluginInstance plugin{module, "QV Arpeggiator"};
};

TEST_F(BlockDriverTest, EventsGoInAndMidiOutComesBackWithItsFrames) {
    BlockDriver driver(plugin, 16);
    const std::array<std::uint8_t, 3> key = {0x90, 60, 100};
    driver.value(0, pin("Mode"), 1);
    driver.midi(0, pin("MIDI In"), key);
    driver.value(10, pin("Clock"), 1);
    driver.value(40, pin("Clock"), 0);
    const OutputBuffer& outputs = driver.run(64);
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0].timestamp, 10);
    EXPECT_EQ(outputs[0].pinId, pin("MIDI Out"));
    // The velocity comes back in 16 bits: 100 * 65535 / 127 is 51602, or 0xC992.
    EXPECT_EQ(Bytes(outputs[0].bytes.begin(), outputs[0].bytes.end()), (Bytes{0x40, 0x90, 60, 0, 0xC9, 0x92, 0, 0}));
    EXPECT_EQ(outputs[1].timestamp, 40);
    EXPECT_TRUE(driver.empty()); // the block's events are gone
    EXPECT_EQ(driver.run(64).size(), 0u);
}

TEST_F(BlockDriverTest, FullBlockDropsAndCountsWithoutAllocating) {
    BlockDriver driver(plugin, 4);
    const std::array<std::uint8_t, 3> key = {0x90, 60, 100};
    driver.value(0, pin("Mode"), 1);
    driver.run(64);
    // Counting starts after one block has run, so allocations made on the first run are not held
    // against the loop.
    AllocationCounter counter;
    for (int block = 0; block < 100; ++block) {
        EXPECT_TRUE(driver.midi(0, pin("MIDI In"), key));
        EXPECT_TRUE(driver.value(1, pin("Clock"), 1));
        EXPECT_TRUE(driver.value(30, pin("Clock"), 0));
        EXPECT_TRUE(driver.value(31, pin("Reset"), block % 2));
        // The fifth event for a queue of four. One refusal in each of 100 blocks gives the 100
        // dropped events below.
        EXPECT_FALSE(driver.value(32, pin("Clock"), 1));
        driver.run(64);
    }
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(driver.droppedEvents(), 100u);
}

} // namespace
