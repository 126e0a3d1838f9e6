#include "host/module_file.h"

#include <vector>

#include <gtest/gtest.h>

#include "framework/host_event.h"
#include "module/factory_interfaces.h"
#include "module/interface_ids.h"
#include "module/plugin_interfaces.h"
#include "tests/support/event_list.h"
#include "tests/support/counting_allocator.h"
#include "tests/support/recording_host.h"
#include "tests/support/varied_run.h"

namespace {

// Through the built module file, as a host drives it.
class ModuleFileTest : public ::testing::Test {
protected:
    void SetUp() override { factory = &module.factory(); }

    gmpi::IMpPlugin* create() {
        void* object = nullptr;
        EXPECT_EQ(factory->createInstance(u"QV Arpeggiator", 0, host.unknown(), &object), 0);
        return static_cast<gmpi::IMpPlugin*>(object);
    }

    ModuleFile module{ARPEGGIATOR_MODULE_PATH};
    gmpi::IMpFactory2* factory = nullptr;
    RecordingHost host;
};

TEST_F(ModuleFileTest, ChordWithClockPulsesPlaysTheArpeggio) {
    gmpi::IMpPlugin* plugin = create();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(host.servicesReferences(), 1);

    static const std::uint8_t chord[3][3] = {{0x90, 60, 100}, {0x90, 64, 100}, {0x90, 67, 100}};
    EventList setup;
    setup.value(0, 2, 1); // Mode Up
    setup.value(0, 3, 1); // two octaves
    for (const auto& key : chord) {
        setup.midi(0, 4, key, 3);
    }
    plugin->processBlock(64, setup.first());

    std::vector<int> notes;
    std::vector<std::int32_t> times;
    for (int pulse = 0; pulse < 7; ++pulse) {
        EventList block;
        block.value(8, 0, 1);
        block.value(40, 0, 0);
        plugin->processBlock(64, block.first());
    }
    for (const RecordingHost::Output& output : host.outputs) {
        EXPECT_EQ(output.pinId, 5);
        ASSERT_EQ(output.size, 8);
        if (output.bytes[1] == 0x90) {
            notes.push_back(output.bytes[2]);
        }
        times.push_back(output.timestamp);
    }
    EXPECT_EQ(notes, (std::vector<int>{60, 64, 67, 72, 76, 79, 60}));
    ASSERT_EQ(times.size(), 14u);
    for (std::size_t i = 0; i < times.size(); ++i) {
        EXPECT_EQ(times[i], i % 2 == 0 ? 8 : 40);
    }

    EXPECT_EQ(plugin->release(), 0);
    EXPECT_EQ(host.servicesReferences(), 0);
    EXPECT_EQ(host.auxReferences(), 0);
}

TEST_F(ModuleFileTest, ProcessingAllocatesNothingOverALongVariedRun) {
#if defined(_WIN32)
    GTEST_SKIP() << "the DLL carries its own allocator, which this program cannot count";
#endif
    const VariedRun run(4096);
    gmpi::IMpPlugin* plugin = create();
    ASSERT_NE(plugin, nullptr);
    AllocationCounter counter;
    for (int block = 0; block < run.blocks(); ++block) {
        plugin->processBlock(64, run.events(block));
    }
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_GT(host.outputs.size(), 1000u);
    plugin->release();
}

TEST_F(ModuleFileTest, CreatedWithoutHostAndAttachedLater) {
    void* object = nullptr;
    ASSERT_EQ(factory->createInstance2(u"QV Arpeggiator", 0, &object), 0);
    auto* plugin = static_cast<gmpi::IMpPlugin*>(object);
    void* second = nullptr;
    ASSERT_EQ(plugin->queryInterface(gmpi::MP_IID_PLUGIN2, &second), 0);
    auto* plugin2 = static_cast<gmpi::IMpPlugin2*>(second);
    EXPECT_EQ(host.servicesReferences(), 0);
    EXPECT_EQ(plugin2->attachHost(host.unknown()), 0);
    EXPECT_EQ(host.servicesReferences(), 1);
    EXPECT_EQ(plugin2->release(), 1);
    EXPECT_EQ(plugin->release(), 0);
    EXPECT_EQ(host.servicesReferences(), 0);
}

TEST_F(ModuleFileTest, UnknownPluginsAreRefused) {
    void* object = &host;
    EXPECT_EQ(factory->createInstance(u"QV Arpeggiator", 1, host.unknown(), &object), -2);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(factory->createInstance2(u"QV arpeggiator", 0, &object), -2);
    EXPECT_EQ(object, nullptr);
}

TEST_F(ModuleFileTest, CarriesTheDescriptionDocumentByteForByte) {
    const std::vector<std::uint8_t> expected = readFile(QV_DESCRIPTION_DOCUMENT);
    ASSERT_EQ(expected.size(), 542u);
    EXPECT_EQ(module.document(), expected);
}

} // namespace
