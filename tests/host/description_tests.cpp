/*
 * Tests how the host reads a module's description: the choice lists in a pin's metadata, and the
 * XML document that holds the plugins and their pins. The real document of the arpeggiator is
 * checked in detail, pin by pin. Malformed text, and a lookup of a name that is not there, must
 * throw HostError.
 */
#include "host/description.h"

#include <gtest/gtest.h>

#include "tests/support/read_file.h"

#include "arpeggiator/arpeggiator_pins.h"
#include "host/host_error.h"
#include "host/module_file.h"

namespace {

struct ChoicesCase {
    std::string metadata;
    std::vector<std::pair<std::string, int>> choices;
};

class ChoicesTest : public ::testing::TestWithParam<ChoicesCase> {};

TEST_P(ChoicesTest, LabelsAndValuesByTheMetadataRules) {
    // Plain pairs have the comparison and the printing that GoogleTest needs, so a mismatch shows
    // both lists.
    std::vector<std::pair<std::string, int>> parsed;
    for (const PinChoice& choice : parseChoices(GetParam().metadata)) {
        parsed.emplace_back(choice.label, choice.value);
    }
    EXPECT_EQ(parsed, GetParam().choices);
}

// A label without a value takes the previous value plus one, and the first starts at 0. So
// "a,b=7,c" gives 0, 7 and 8, and "low=-2,mid" goes on to -1. An empty text gives no choices.
INSTANTIATE_TEST_SUITE_P(
    Metadata, ChoicesTest,
    ::testing::Values(ChoicesCase{"1=0,2,3,4,5", {{"1", 0}, {"2", 1}, {"3", 2}, {"4", 3}, {"5", 4}}},
                      ChoicesCase{"Off,Up,Down,Up/Down,Random",
                                  {{"Off", 0}, {"Up", 1}, {"Down", 2}, {"Up/Down", 3}, {"Random", 4}}},
                      ChoicesCase{"a,b=7,c", {{"a", 0}, {"b", 7}, {"c", 8}}},
                      ChoicesCase{"low=-2,mid", {{"low", -2}, {"mid", -1}}}, ChoicesCase{"", {}}));

TEST(ChoicesTest, MalformedValueIsAnError) { EXPECT_THROW(parseChoices("a=one"), HostError); }

TEST(DescriptionTest, TheModulesDocumentDescribesTheArpeggiator) {
    const std::vector<std::uint8_t> document = readFile(QV_DESCRIPTION_DOCUMENT);
    const std::vector<PluginDescription> plugins = parseDescription(document);
    ASSERT_EQ(plugins.size(), 1u);
    const PluginDescription& plugin = plugins[0];
    EXPECT_EQ(plugin.id, "QV Arpeggiator");
    EXPECT_EQ(plugin.name, "Arpeggiator");
    EXPECT_EQ(plugin.category, "MIDI");
    ASSERT_EQ(plugin.pins.size(), 6u);
    struct Expected {
        const char* name;
        std::int32_t id;
        PinDatatype datatype;
        PinDirection direction;
    };
    const Expected pins[] = {
        {"Clock", ArpeggiatorPin::Clock, PinDatatype::Bool, PinDirection::In},
        {"Reset", ArpeggiatorPin::Reset, PinDatatype::Bool, PinDirection::In},
        {"Mode", ArpeggiatorPin::Mode, PinDatatype::Int, PinDirection::In},
        {"Octave", ArpeggiatorPin::Octave, PinDatatype::Int, PinDirection::In},
        {"MIDI In", ArpeggiatorPin::MidiIn, PinDatatype::Midi, PinDirection::In},
        {"MIDI Out", ArpeggiatorPin::MidiOut, PinDatatype::Midi, PinDirection::Out},
    };
    // Pins are found by name, so their order in the document is not tested. The ids are compared
    // with the plugin's own constants, which ties the document to the code.
    for (const Expected& expected : pins) {
        const PinDescription& pin = plugin.pin(expected.name);
        EXPECT_EQ(pin.id, expected.id) << expected.name;
        EXPECT_EQ(pin.datatype, expected.datatype) << expected.name;
        EXPECT_EQ(pin.direction, expected.direction) << expected.name;
    }
    // An Int pin is called "enum" by this function, so the name differs from that of the
    // enumerator.
    EXPECT_EQ(datatypeName(plugin.pin("Octave").datatype), "enum");
    EXPECT_EQ(plugin.pin("Mode").defaultValue, "1");
    EXPECT_EQ(plugin.pin("Mode").choiceValue("Up/Down"), 3);
    // The label is not the value: the octave choices start "1=0", so the label "5" stands for 4.
    EXPECT_EQ(plugin.pin("Octave").choiceValue("5"), 4);
    EXPECT_THROW(plugin.pin("Tempo"), HostError);
    EXPECT_THROW(plugin.pin("Mode").choiceValue("Sideways"), HostError);
}

TEST(DescriptionTest, MalformedDocumentsAreErrors) {
    // The first two are not well-formed XML. The others are, and have to be refused for what they
    // contain or lack.
    const std::string broken[] = {
        "<PluginList><Plugin id=\"x\">", "not xml at all", "<PluginList/>",
        "<PluginList><Plugin name=\"no id\"/></PluginList>",
        "<PluginList><Plugin id=\"x\"><Audio><Pin name=\"p\" datatype=\"float\"/></Audio></Plugin></PluginList>"};
    for (const std::string& text : broken) {
        const std::vector<std::uint8_t> bytes(text.begin(), text.end());
        EXPECT_THROW(parseDescription(bytes), HostError) << text;
    }
}

} // namespace
