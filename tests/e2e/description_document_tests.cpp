/*
 * Checks the plugin's description XML as raw bytes, as a parsed tree, and against the pins a live
 * Arpeggiator registers. SetUp reads and parses the file afresh for each test, and a failed parse
 * or a missing Plugin element ends the test before its body runs. The expected pins stand in file
 * order, and a pin's position there is also the id it is looked up by in the Arpeggiator.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/read_file.h"
#include <pugixml.hpp>

#include "arpeggiator/arpeggiator.h"
#include "host/module_file.h"

namespace {

struct PinRow {
    std::string name;
    std::string direction;
    std::string datatype;
    std::string defaultValue;
    std::string metadata;
};

// An empty string matches an attribute that is absent as well as an empty one, since pugixml reads
// both as "". An empty direction therefore stands for an input.
const PinRow documentPins[] = {
    {"Clock", "", "bool", "", ""},
    {"Reset", "", "bool", "", ""},
    {"Mode", "", "enum", "1", "Off,Up,Down,Up/Down,Random"},
    {"Octave", "", "enum", "0", "1=0,2,3,4,5"},
    {"MIDI In", "", "midi", "", ""},
    {"MIDI Out", "out", "midi", "", ""},
};

class DescriptionDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        bytes = readFile(QV_DESCRIPTION_DOCUMENT);
        // load_buffer parses a copy of its own, so bytes keeps the file's exact content for the
        // byte checks.
        const pugi::xml_parse_result result = document.load_buffer(bytes.data(), bytes.size());
        ASSERT_TRUE(result) << result.description();
        plugin = document.child("PluginList").child("Plugin");
        // child() on a missing node gives a null node, so this one check catches a missing
        // PluginList as well as a missing Plugin.
        ASSERT_TRUE(plugin);
    }

    std::vector<pugi::xml_node> pins() const {
        std::vector<pugi::xml_node> result;
        for (pugi::xml_node pin : plugin.child("Audio").children()) {
            result.push_back(pin);
        }
        return result;
    }

    std::vector<std::uint8_t> bytes;
    pugi::xml_document document;
    pugi::xml_node plugin;
};

TEST_F(DescriptionDocumentTest, IsExactlyTheTextHostsExpect) {
    EXPECT_EQ(bytes.size(), 542u);
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_NE(bytes[0], 0xEF); // no byte-order mark
    EXPECT_NE(bytes.back(), '\n');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            EXPECT_EQ(bytes[i - 1], '\r') << "line end at " << i;
        }
    }
    const std::string text(bytes.begin(), bytes.end());
    // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
    // test.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n\r\n<PluginList>\r\n", 0), 0u);
}

TEST_F(DescriptionDocumentTest, DeclaresThePluginUnderItsRegisteredIdentifier) {
    EXPECT_STREQ(plugin.attribute("name").value(), "Arpeggiator");
    EXPECT_STREQ(plugin.attribute("category").value(), "MIDI");
    const std::string id = plugin.attribute("id").value();
    EXPECT_EQ(std::u16string(id.begin(), id.end()), std::u16string(arpeggiatorId));
    EXPECT_EQ(id.size(), 14u);
}

TEST_F(DescriptionDocumentTest, ListsSixPinsInRegistrationOrder) {
    const std::vector<pugi::xml_node> nodes = pins();
    // The loop indexes documentPins by node, so a seventh node would read past its six rows.
    ASSERT_EQ(nodes.size(), 6u);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(nodes[i].name(), "Pin");
        EXPECT_EQ(nodes[i].attribute("name").value(), documentPins[i].name);
        EXPECT_EQ(nodes[i].attribute("direction").value(), documentPins[i].direction);
        EXPECT_EQ(nodes[i].attribute("datatype").value(), documentPins[i].datatype);
        EXPECT_EQ(nodes[i].attribute("default").value(), documentPins[i].defaultValue);
        EXPECT_EQ(nodes[i].attribute("metadata").value(), documentPins[i].metadata);
    }
}

TEST_F(DescriptionDocumentTest, EachPinMatchesThePinTheArpeggiatorRegisters) {
    auto* arpeggiator = new Arpeggiator();
    const std::vector<pugi::xml_node> nodes = pins();
    for (std::int32_t id = 0; id < 6; ++id) {
        SCOPED_TRACE(id);
        const MpPinBase* pin = arpeggiator->findPin(id);
        ASSERT_NE(pin, nullptr);
        const std::string datatype = nodes[id].attribute("datatype").value();
        // An enum pin is registered as Int. Whatever is neither bool nor enum falls to Midi here;
        // the exact datatype strings are checked in the test above.
        const PinDatatype expected = datatype == "bool"   ? PinDatatype::Bool
                                     : datatype == "enum" ? PinDatatype::Int
                                                          : PinDatatype::Midi;
        EXPECT_EQ(pin->datatype(), expected);
        const bool output = std::string(nodes[id].attribute("direction").value()) == "out";
        EXPECT_EQ(pin->direction(), output ? PinDirection::Out : PinDirection::In);
    }
    arpeggiator->release();
}

} // namespace
