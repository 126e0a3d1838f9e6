#include "host/block_engine.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/module_file.h"

namespace {

// Counts the records each processBlock is given, and sees them before and after.
class CountingHooks final : public BlockHooks {
public:
    void before(const HostEvent* first) noexcept override {
        int n = 0;
        for (; first != nullptr; first = first->next) {
            ++n;
        }
        perBlock.push_back(n);
    }
    void after(const HostEvent*) noexcept override { ++afters; }
    std::vector<int> perBlock;
    int afters = 0;
};

class BlockEngineTest : public ::testing::Test {
protected:
    ModuleFile module{ARPEGGIATOR_MODULE_PATH};
    PluginInstance plugin{module, "QV Arpeggiator"};
    const std::int32_t clock = plugin.description().pin("Clock").id;
};

// A block of 0 frames carries the events at its frame; the next block, of
// any length, the rest.
TEST_F(BlockEngineTest, ZeroFrameBlockTakesTheEventsAtItsFrame) {
    std::vector<ScheduledEvent> schedule;
    for (std::int64_t frame : {0, 10, 10, 11}) {
        schedule.push_back(scheduledValue(frame, clock, 0));
    }
    BlockEngine engine(plugin, schedule, schedule.size());
    CountingHooks hooks;
    for (std::int32_t frames : {10, 0, 0, 5}) {
        engine.run(frames, &hooks);
    }
    EXPECT_EQ(hooks.perBlock, (std::vector<int>{1, 2, 0, 1}));
    EXPECT_EQ(hooks.afters, 4);
    EXPECT_EQ(engine.position(), 15);
}

// The arpeggiator asks to sleep at the end of every block: with sleep
// honoured, only the blocks with events run.
TEST_F(BlockEngineTest, AsleepABlockWithoutEventsIsSkipped) {
    const std::vector<ScheduledEvent> schedule = {scheduledValue(0, clock, 1), scheduledValue(200, clock, 0)};
    for (const bool honour : {false, true}) {
        PluginInstance fresh(module, "QV Arpeggiator");
        BlockEngine engine(fresh, schedule, schedule.size(), honour);
        CountingHooks hooks;
        std::vector<bool> skipped;
        for (int block = 0; block < 4; ++block) {
            skipped.push_back(engine.run(64, &hooks).skipped);
        }
        const std::vector<bool> expected = honour ? std::vector<bool>{false, true, true, false} : std::vector<bool>(4);
        EXPECT_EQ(skipped, expected);
        EXPECT_EQ(engine.skippedBlocks(), honour ? 2u : 0u);
        EXPECT_EQ(hooks.perBlock.size(), honour ? 2u : 4u);
    }
}

TEST_F(BlockEngineTest, EventsPastTheRoomOfABlockAreDroppedAndCounted) {
    std::vector<ScheduledEvent> schedule;
    for (int i = 0; i < 5; ++i) {
        schedule.push_back(scheduledValue(i, clock, i % 2));
    }
    BlockEngine engine(plugin, schedule, 3);
    CountingHooks hooks;
    engine.run(64, &hooks);
    EXPECT_EQ(hooks.perBlock, (std::vector<int>{3}));
    EXPECT_EQ(engine.droppedEvents(), 2u);
    EXPECT_EQ(busiestBlock(schedule, 64), 5u);
    EXPECT_EQ(busiestBlock(schedule, 2), 2u);
}

} // namespace
