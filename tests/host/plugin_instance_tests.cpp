/*
 * Tests the layer between the host and one plugin: how the plugin is attached and released, which
 * references it holds on the host, and how its outputs are taken. The host object accepts outputs
 * only between the start and the end of a block and counts the others. Further tests cover the
 * records of the event list, which carry their bytes inside or by pointer, and the conversion of
 * identifiers from UTF-8 to UTF-16.
 */
#include "host/plugin_instance.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/event_list.h"
#include "host/host_error.h"
#include "host/utf16_text.h"
#include "module/result_codes.h"

namespace {

constexpr std::int32_t mode = 2, midiIn = 4; // the arpeggiator's pins

struct AttachmentCase {
    const char* name;
    Attachment attachment;
    int hostReferences; // the plugin asks for the services and the auxiliary interface
};

class PluginInstanceTest : public ::testing::TestWithParam<AttachmentCase> {
protected:
    // A member of the fixture, so it outlives the plugin that each test makes as a local.
    ModuleFile module{ARPEGGIATOR_MODULE_PATH};
};

TEST_P(PluginInstanceTest, HoldsTheHostsReferencesUntilItsLastRelease) {
    PluginInstance plugin(module, module.plugin("QV Arpeggiator"), GetParam().attachment);
    EXPECT_EQ(plugin.attachResult(), gmpi::MP_OK);
    EXPECT_EQ(plugin.host().references, GetParam().hostReferences);
    // Releasing by hand leaves the host object alive, so its count can still be read on the next
    // line. The 0 returned says that nobody else holds the plugin.
    EXPECT_EQ(plugin.releaseNow(), 0);
    EXPECT_EQ(plugin.host().references, 0);
}

INSTANTIATE_TEST_SUITE_P(Attachments, PluginInstanceTest,
                         ::testing::Values(AttachmentCase{"AtCreation", Attachment::AtCreation, 2},
                                           AttachmentCase{"AfterCreation", Attachment::AfterCreation, 2},
                                           AttachmentCase{"None", Attachment::None, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Mode Off passes a note through: what the block sent, by view.
std::vector<std::vector<std::uint8_t>> passedThrough(ModuleFile& module, View view) {
    PluginInstance plugin(module, "QV Arpeggiator");
    EventList events;
    // The mode is set at frame 0, ahead of the note at frame 3, so the note already meets the mode
    // Off.
    events.value(0, mode, 0);
    const std::uint8_t noteOn[] = {0x90, 60, 100};
    events.midi(3, midiIn, noteOn);
    plugin.processBlock(64, events.first(), view);
    std::vector<std::vector<std::uint8_t>> sent;
    for (std::size_t i = 0; i < plugin.outputs().size(); ++i) {
        const auto bytes = plugin.outputs()[i].bytes;
        // Copied out, because the plugin and its outputs end with this function.
        sent.emplace_back(bytes.begin(), bytes.end());
    }
    return sent;
}

TEST(PluginInstanceViewTest, EitherViewRunsTheSameBlock) {
    ModuleFile module(ARPEGGIATOR_MODULE_PATH);
    const auto second = passedThrough(module, View::Plugin2);
    // Without this, two views that both sent nothing would compare as equal.
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(passedThrough(module, View::Plugin), second);
}

TEST(PluginInstanceViewTest, AFailedCreationSaysWhatTheFactoryAnswered) {
    ModuleFile module(ARPEGGIATOR_MODULE_PATH);
    PluginDescription unknown = module.plugin("QV Arpeggiator");
    // Only the id is changed. The description otherwise stays valid, so the refusal comes from the
    // module's factory and its answer shows up in the message.
    unknown.id = "QV Nothing";
    PluginHost host;
    try {
        createPlugin(module, unknown, host);
        FAIL() << "created a plugin the module does not offer";
    } catch (const HostError& error) {
        EXPECT_STREQ(error.what(), "createInstance(\"QV Nothing\", 0, host) answered -2 and no object");
    }
    // A failed creation must leave no reference to the host behind.
    EXPECT_EQ(host.references, 0);
}

TEST(PluginHostTest, AnOutputOutsideABlockIsRefusedAndCounted) {
    PluginHost host;
    const std::uint8_t bytes[3] = {0x90, 60, 100};
    EXPECT_EQ(host.outputPinData(0, 5, sizeof bytes, bytes), gmpi::MP_FAIL); // before the first block
    host.startBlock();
    EXPECT_EQ(host.outputPinData(0, 5, sizeof bytes, bytes), gmpi::MP_OK);
    host.endBlock();
    EXPECT_EQ(host.outputPinData(0, 5, sizeof bytes, bytes), gmpi::MP_FAIL); // after it
    EXPECT_EQ(host.outsideBlocks, 2u);
    // The one output taken inside the block is still there after the block has ended; the two
    // refused ones left no record.
    EXPECT_EQ(host.outputs.size(), 1u);
}

TEST(PluginHostTest, AnOutputPastItsStorageIsRefusedAndCounted) {
    PluginHost host;
    host.startBlock();
    const std::uint8_t bytes[8] = {};
    std::int32_t last = gmpi::MP_OK;
    std::size_t taken = 0;
    // Filled until the first refusal, so the test does not depend on how large the host's storage
    // is.
    while ((last = host.outputPinData(0, 5, sizeof bytes, bytes)) == gmpi::MP_OK) {
        ++taken;
    }
    EXPECT_EQ(last, gmpi::MP_FAIL);
    EXPECT_EQ(host.outputs.size(), taken);
    EXPECT_EQ(host.outputs.dropped(), 1u);
    // Starting a block empties the outputs, so there is room again after an overflow.
    host.startBlock();
    EXPECT_EQ(host.outputs.size(), 0u);
    EXPECT_EQ(host.outputPinData(0, 5, sizeof bytes, bytes), gmpi::MP_OK);
}

TEST(EventListTest, RecordsKeepTheSizeTheyAreGivenAndAtMostEightBytesInside) {
    EventList events;
    const std::uint8_t twelve[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // The size stays 12 as given although only the first 8 bytes are stored inside, and the
    // pointer stays null.
    const HostEvent& inside = events.record(0, 100, 2, 12, twelve, false);
    EXPECT_EQ(inside.size, 12);
    EXPECT_EQ(inside.data, nullptr);
    EXPECT_EQ(inside.inlineData[7], 8);
    const HostEvent& pointed = events.record(1, 105, 4, 12, twelve, true);
    EXPECT_EQ(pointed.data, twelve);
    EXPECT_EQ(pointed.size, 12);
    // No bytes but a pointer asked for: the pointer is null while the size still says 3.
    const HostEvent& none = events.record(2, 105, 4, 3, {}, true);
    EXPECT_EQ(none.data, nullptr);
    EXPECT_EQ(none.size, 3);
}

struct Utf16Case {
    std::string utf8;
    std::u16string utf16;
};

TEST(Utf16TextTest, IdentifiersBecomeUtf16) {
    // The cases take one, two, three and four bytes of UTF-8 for a character. U+1D11E is above
    // 0xFFFF, so 0xD11E is split into ten bits each, giving 0xD834 and 0xDD1E.
    const Utf16Case cases[] = {
        {"QV Arpeggiator", u"QV Arpeggiator"},
        {"J\xC3\xBCrgen", u"J\u00FCrgen"},
        {"\xE9\x9F\xB3", u"\u97F3"},
        {"\xF0\x9D\x84\x9E", u"\U0001D11E"}, // a surrogate pair
        {"", u""},
    };
    for (const Utf16Case& c : cases) {
        EXPECT_EQ(utf16Of(c.utf8), c.utf16) << c.utf8;
    }
}

} // namespace
