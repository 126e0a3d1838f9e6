/*
 * Checks the reading of a plugin description document, from enum choice lists to whole XML
 * documents. Two readers take the same bytes: readDescription gathers the faults it finds into a
 * list, and parseDescription gives the plugins or throws HostError. Most cases are pin fragments
 * that documentWith wraps into a whole document, so a test varies one thing at a time. The fault
 * cases go through both readers, which ties each reported fault to whether the document is still
 * accepted.
 */
#include "host/description.h"

#include <gtest/gtest.h>

#include "tests/support/read_file.h"

#include "arpeggiator/arpeggiator_pins.h"
#include "host/host_error.h"
#include "host/module_file.h"

namespace {

// One metadata string and the label and value pairs it must give, in list order.
struct ChoicesCase {
    std::string metadata;
    std::vector<std::pair<std::string, int>> choices;
};

class ChoicesTest : public ::testing::TestWithParam<ChoicesCase> {};

TEST_P(ChoicesTest, LabelsAndValuesByTheMetadataRules) {
    // Flattened into pairs so that one comparison covers labels, values, order and count.
    std::vector<std::pair<std::string, int>> parsed;
    for (const PinChoice& choice : parseChoices(GetParam().metadata)) {
        parsed.emplace_back(choice.label, choice.value);
    }
    EXPECT_EQ(parsed, GetParam().choices);
}

// An entry without a number takes the value before it plus one, and the first entry takes 0. So
// "a,b=7,c" gives 0, 7, 8 and "low=-2,mid" gives -2, -1. In "1=0,2,3,4,5" the bare digits are
// labels, not values: "2" has the value 1. An empty string gives no choices and is no error.
INSTANTIATE_TEST_SUITE_P(
    Metadata, ChoicesTest,
    ::testing::Values(ChoicesCase{"1=0,2,3,4,5", {{"1", 0}, {"2", 1}, {"3", 2}, {"4", 3}, {"5", 4}}},
                      ChoicesCase{"Off,Up,Down,Up/Down,Random",
                                  {{"Off", 0}, {"Up", 1}, {"Down", 2}, {"Up/Down", 3}, {"Random", 4}}},
                      ChoicesCase{"a,b=7,c", {{"a", 0}, {"b", 7}, {"c", 8}}},
                      ChoicesCase{"low=-2,mid", {{"low", -2}, {"mid", -1}}}, ChoicesCase{"", {}}));

// The text after the equals sign has to be a number; "one" neither becomes part of the label nor
// counts as 0.
TEST(ChoicesTest, MalformedValueIsAnError) { EXPECT_THROW(parseChoices("a=one"), HostError); }

TEST(DescriptionTest, TheModulesDocumentDescribesTheArpeggiator) {
    // Reads the module's real document, so an edit to its pins has to be matched in the
    // expectations below.
    const std::vector<std::uint8_t> document = readFile(QV_DESCRIPTION_DOCUMENT);
    const std::vector<PluginDescription> plugins = parseDescription(document);
    // Stops the test here, since plugins[0] below needs an element.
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
    // The expected ids are the constants of the arpeggiator's own pin header. As a pin's id is its
    // position in the document, moving a Pin element without changing the header fails here.
    const Expected pins[] = {
        {"Clock", ArpeggiatorPin::Clock, PinDatatype::Bool, PinDirection::In},
        {"Reset", ArpeggiatorPin::Reset, PinDatatype::Bool, PinDirection::In},
        {"Mode", ArpeggiatorPin::Mode, PinDatatype::Int, PinDirection::In},
        {"Octave", ArpeggiatorPin::Octave, PinDatatype::Int, PinDirection::In},
        {"MIDI In", ArpeggiatorPin::MidiIn, PinDatatype::Midi, PinDirection::In},
        {"MIDI Out", ArpeggiatorPin::MidiOut, PinDatatype::Midi, PinDirection::Out},
    };
    for (const Expected& expected : pins) {
        const PinDescription& pin = plugin.pin(expected.name);
        EXPECT_EQ(pin.id, expected.id) << expected.name;
        EXPECT_EQ(pin.datatype, expected.datatype) << expected.name;
        EXPECT_EQ(pin.direction, expected.direction) << expected.name;
    }
    // The type that the code calls Int goes by the name "enum" in a document.
    EXPECT_EQ(datatypeName(plugin.pin("Octave").datatype), "enum");
    // The default is kept as text; initialValue, tested further down, turns it into a number.
    EXPECT_EQ(plugin.pin("Mode").defaultValue, "1");
    EXPECT_EQ(plugin.pin("Mode").choiceValue("Up/Down"), 3);
    // The argument is a label, not a value: the choice labelled "5" is the fifth, with the value
    // 4.
    EXPECT_EQ(plugin.pin("Octave").choiceValue("5"), 4);
    // An unknown pin name or choice label throws instead of giving a fallback such as pin 0 or
    // value 0.
    EXPECT_THROW(plugin.pin("Tempo"), HostError);
    EXPECT_THROW(plugin.pin("Mode").choiceValue("Sideways"), HostError);
}

TEST(DescriptionTest, MalformedDocumentsAreErrors) {
    // The first two are not well-formed XML. The other three are, but they hold no plugin, a
    // plugin without an id, and a pin of an unknown datatype.
    const std::string broken[] = {
        "<PluginList><Plugin id=\"x\">", "not xml at all", "<PluginList/>",
        "<PluginList><Plugin name=\"no id\"/></PluginList>",
        "<PluginList><Plugin id=\"x\"><Audio><Pin name=\"p\" datatype=\"float\"/></Audio></Plugin></PluginList>"};
    for (const std::string& text : broken) {
        const std::vector<std::uint8_t> bytes(text.begin(), text.end());
        EXPECT_THROW(parseDescription(bytes), HostError) << text;
    }
}

// One pin (or plugin) per case, wrapped in a document; the fault it gives,
// under which rule, and whether a host refuses the document for it.
struct FaultCase {
    std::string pins;
    DocumentRule rule;
    // When true, parseDescription throws; when false, the fault is only reported and the plugin is
    // still read.
    bool refused;
    // The complete message, compared character for character, so rewording one in the reader means
    // changing it here.
    std::string text;
};

// The wrapper must have no fault of its own, because DocumentFaultTest expects exactly one from
// the whole document. Its plugin id "P" appears in the expected messages.
std::vector<std::uint8_t> documentWith(const std::string& pins) {
    const std::string text =
        "<PluginList><Plugin id=\"P\" name=\"p\"><Audio>" + pins + "</Audio></Plugin></PluginList>";
    return {text.begin(), text.end()};
}

class DocumentFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(DocumentFaultTest, EachFaultIsSaidOnceUnderItsRule) {
    const DescriptionReading reading = readDescription(documentWith(GetParam().pins));
    // An assertion and not an expectation: front() on an empty list is undefined. The exact count
    // also catches a fault reported twice, or a second one that follows from the first.
    ASSERT_EQ(reading.faults.size(), 1u) << GetParam().pins;
    const DocumentFault& fault = reading.faults.front();
    EXPECT_EQ(fault.rule, GetParam().rule);
    EXPECT_EQ(fault.refused, GetParam().refused);
    EXPECT_EQ(fault.text, GetParam().text);
    if (GetParam().refused) {
        EXPECT_THROW(parseDescription(documentWith(GetParam().pins)), HostError);
    } else {
        // A fault that is not refused must not cost the plugin: it still comes out of the stricter
        // reader.
        EXPECT_EQ(parseDescription(documentWith(GetParam().pins)).size(), 1u);
    }
}

// A wrong id, an unknown datatype and a malformed enum value refuse the document, while a bad
// direction, default or name and a doubled or missing choice are only reported. In the first case
// "a" states no id and takes position 0, so "b" stands at 1 and its 3 is wrong. With "x,y" the
// values are 0 and 1, so the default 5 matches none; with "x,y=0" the x already has 0, so y
// repeats it.
INSTANTIATE_TEST_SUITE_P(
    Rules, DocumentFaultTest,
    ::testing::Values(
        FaultCase{R"(<Pin name="a" datatype="bool"/><Pin name="b" id="3" datatype="bool"/>)", DocumentRule::PinIds,
                  true,
                  R"(plugin "P" pin 1 ("b"): the id attribute says 3, but a pin's id is its position among the Pin )"
                  "elements (1)"},
        FaultCase{R"(<Pin name="a" id="x" datatype="bool"/>)", DocumentRule::PinIds, true,
                  R"(plugin "P" pin 0 ("a"): the id "x" is no pin number)"},
        FaultCase{R"(<Pin name="a" datatype="float"/>)", DocumentRule::Datatypes, true,
                  R"(plugin "P" pin 0 ("a"): the datatype "float" is not bool, enum or midi)"},
        FaultCase{R"(<Pin name="a" direction="Out" datatype="midi"/>)", DocumentRule::Datatypes, false,
                  R"(plugin "P" pin 0 ("a"): the direction "Out" is not in or out)"},
        FaultCase{R"(<Pin name="a" datatype="bool" default="2"/>)", DocumentRule::Defaults, false,
                  R"(plugin "P" pin 0 ("a"): the bool default "2" is neither 0 nor 1)"},
        FaultCase{R"(<Pin name="a" datatype="enum" default="5" metadata="x,y"/>)", DocumentRule::Defaults, false,
                  R"(plugin "P" pin 0 ("a"): the default 5 is none of the values its list gives)"},
        FaultCase{R"(<Pin name="a" datatype="midi" default="1"/>)", DocumentRule::Defaults, false,
                  R"(plugin "P" pin 0 ("a"): a MIDI pin with the default "1")"},
        FaultCase{R"(<Pin name="a" datatype="enum" metadata="x=one"/>)", DocumentRule::EnumLists, true,
                  R"(plugin "P" pin 0 ("a"): malformed enum choice "x=one")"},
        FaultCase{R"(<Pin name="a" datatype="enum" metadata="x,y=0"/>)", DocumentRule::EnumLists, false,
                  R"(plugin "P" pin 0 ("a"): the value 0 is given twice)"},
        FaultCase{R"(<Pin name="a" datatype="enum"/>)", DocumentRule::EnumLists, false,
                  R"(plugin "P" pin 0 ("a"): an enum without choices)"},
        FaultCase{R"(<Pin name="a" datatype="bool" defualt="1"/>)", DocumentRule::Names, false,
                  R"(the attribute defualt="1" of a Pin element ("a"), which the format does not know: a host )"
                  "ignores it"},
        FaultCase{R"(<Pin name="a" datatype="bool"/><Param name="b"/>)", DocumentRule::Names, false,
                  "the element Param inside Audio, which the format does not have there"},
        FaultCase{R"(<Pin name="a" datatype="bool"/><Pin name="a" datatype="midi"/>)", DocumentRule::Names, false,
                  R"(plugin "P" has two pins named "a": a host or a user tells them apart by position alone)"}));

struct EncodingCase {
    // Becomes the end of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    std::string document;
    std::string fault; // empty: UTF-8
};

class EncodingTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(EncodingTest, AnythingButUtf8IsAFault) {
    const std::string& text = GetParam().document;
    // Only the encoding faults are compared, so what else the reader may say about a document,
    // such as the six-byte UTF-16 one, does not matter here.
    const std::vector<std::string> faults =
        readDescription(std::vector<std::uint8_t>(text.begin(), text.end())).faultsOf(DocumentRule::Encoding);
    EXPECT_EQ(faults, GetParam().fault.empty() ? std::vector<std::string>{} : std::vector{GetParam().fault});
}

// Plain ASCII, so it has no encoding fault itself and its size is the offset of the first byte
// appended to it.
const std::string plainPlugin = R"(<PluginList><Plugin id="P" name="p"><Audio/></Plugin></PluginList>)";

// Byte positions count from 0: in Latin1Byte 33 characters come before the C9, which is therefore
// byte 33. That literal is split after \xC9 because a hex escape would also take in the c of
// "cho". The UTF-16 string states its length, 6, since its zero bytes would end it early. E2 opens
// a three-byte sequence, so CutSequence lacks its last byte, and the fault names the position of
// the E2. A declared encoding is reported in lower case.
INSTANTIATE_TEST_SUITE_P(
    Documents, EncodingTest,
    ::testing::Values(EncodingCase{"Utf8",
                                   R"(<?xml version="1.0" encoding="UTF-8"?><PluginList><Plugin id="P" name="Écho">)"
                                   "<Audio/></Plugin></PluginList>",
                                   ""},
                      EncodingCase{"DeclaredLatin1", R"(<?xml version="1.0" encoding="ISO-8859-1"?>)" + plainPlugin,
                                   R"(the declaration names the encoding "iso-8859-1", not UTF-8)"},
                      EncodingCase{"Utf16", std::string("\xFF\xFE<\0P\0", 6),
                                   "the document is UTF-16 (its byte order mark), not UTF-8"},
                      EncodingCase{"Latin1Byte",
                                   "<PluginList><Plugin id=\"P\" name=\"\xC9"
                                   "cho\"><Audio/></Plugin></PluginList>",
                                   "byte 33 is not UTF-8"},
                      EncodingCase{"CutSequence", plainPlugin + "\xE2\x82",
                                   "byte " + std::to_string(plainPlugin.size()) + " is not UTF-8"}),
    [](const ::testing::TestParamInfo<EncodingCase>& info) { return info.param.name; });

// A transposer whose document numbers Semitones 3 and Bypass 2: every host
// numbers pins by position, so the document would say the opposite of what
// they read. No reader takes it.
TEST(DescriptionTest, StatedIdsAgainstPositionsAreRefusedAndIdsAtTheirPositionsRead) {
    const std::string swapped = R"(<Pin name="MIDI In" datatype="midi"/><Pin name="MIDI Out" direction="out" )"
                                R"(datatype="midi"/><Pin name="Semitones" id="3" datatype="enum" metadata="0,1"/>)"
                                R"(<Pin name="Bypass" id="2" datatype="bool"/>)";
    // The two MIDI pins take positions 0 and 1, so Semitones stands at 2 but states 3, and Bypass
    // stands at 3 but states 2: one fault for each.
    EXPECT_EQ(readDescription(documentWith(swapped)).faultsOf(DocumentRule::PinIds).size(), 2u);
    EXPECT_THROW(parseDescription(documentWith(swapped)), HostError);
    const std::string stated = R"(<Pin name="Gate" id="0" datatype="bool"/><Pin name="Level" id="1" datatype="bool"/>)";
    const std::vector<PluginDescription> plugins = parseDescription(documentWith(stated));
    EXPECT_EQ(plugins.at(0).pin("Level").id, 1);
}

TEST(DescriptionTest, InitialValuesAreTheDefaultsOrZero) {
    // The default "true" counts as 1. For "b" the choices are 6, 7 and 8, and the default 7 is the
    // value of y, not an index into the list. "c" has no default and starts at 0.
    const std::vector<PluginDescription> plugins = parseDescription(
        documentWith(R"(<Pin name="a" datatype="bool" default="true"/><Pin name="b" datatype="enum" default="7" )"
                     R"(metadata="x=6,y,z"/><Pin name="c" datatype="enum" metadata="x,y"/>)"));
    EXPECT_EQ(plugins.at(0).pin("a").initialValue(), 1);
    EXPECT_EQ(plugins.at(0).pin("b").initialValue(), 7);
    EXPECT_EQ(plugins.at(0).pin("c").initialValue(), 0);
}

} // namespace
