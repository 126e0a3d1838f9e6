/*
 * Turns an XML description document into plugins with numbered pins, and collects faults along the
 * way instead of stopping at the first. The bytes are checked for their encoding, pugixml parses
 * them, and a reader walks the tree: first the names throughout, then plugin by plugin and pin by
 * pin. Each fault carries a flag for whether a host must refuse the document. The strict reading
 * is the same walk followed by a search for the first flagged fault, so strict and lenient callers
 * get the same pin numbers and values.
 */
#include "host/description.h"

#include <cctype>

#include <algorithm>

#include <charconv>
#include <functional>
#include <optional>
#include <set>

#include <pugixml.hpp>

#include "host/host_error.h"

namespace {

struct DatatypeName {
    std::string_view name;
    PinDatatype datatype;
};
// Searched in both directions, by name when reading and by datatype in datatypeName, so a new
// datatype needs just one row here. The match is exact, with case.
constexpr DatatypeName datatypeNames[] = {
    {"bool", PinDatatype::Bool},
    {"enum", PinDatatype::Int},
    {"midi", PinDatatype::Midi},
};

std::optional<PinDatatype> datatypeNamed(std::string_view name) {
    for (const DatatypeName& entry : datatypeNames) {
        if (entry.name == name) {
            return entry.datatype;
        }
    }
    return std::nullopt;
}

constexpr std::string_view inName = "in";
constexpr std::string_view outName = "out";

// The whole text must be one decimal int. from_chars takes no leading space or plus sign and
// reports overflow, and the end check turns away trailing characters: "-3" gives -3, while "12x"
// stops at the x and gives nothing.
std::optional<int> number(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Reads one document into a DescriptionReading, fault by fault.
class Reader {
public:
    explicit Reader(DescriptionReading& reading) : reading(reading) {}

    void read(const pugi::xml_document& xml) {
        // Runs before the plugins are read, so name faults come ahead of plugin and pin faults in
        // the list.
        checkNames(xml);
        int count = 0;
        std::set<std::string> ids;
        // A missing PluginList needs no check of its own: pugixml gives a null node, which has no
        // children, so count stays 0 and the fault after the loop reports it.
        for (pugi::xml_node node : xml.child("PluginList").children("Plugin")) {
            ++count;
            PluginDescription plugin{
                node.attribute("id").value(), node.attribute("name").value(), node.attribute("category").value(), {}};
            if (plugin.id.empty()) {
                // Without an id the plugin is named by its place in the document, counted from 1.
                fault(DocumentRule::Plugins, "plugin " + std::to_string(count) + " has no id", true);
            } else if (!ids.insert(plugin.id).second) {
                // The second plugin with an id is still kept, since this fault does not refuse the
                // document.
                fault(DocumentRule::Plugins, "the id \"" + plugin.id + "\" is given twice", false);
            }
            if (plugin.name.empty()) {
                fault(DocumentRule::Plugins, "plugin \"" + plugin.id + "\" has no name", false);
            }
            if (!node.child("Audio")) {
                fault(DocumentRule::Plugins, "plugin \"" + plugin.id + "\" has no Audio element for its pins", false);
            }
            std::int32_t position = 0;
            for (pugi::xml_node pin : node.child("Audio").children("Pin")) {
                // The position moves on even when readPin drops the pin. If pin 1 of three has an
                // unknown datatype, the plugin keeps pins with ids 0 and 2, so an index into pins
                // is not an id in a lenient reading.
                readPin(plugin, pin, position++);
            }
            reading.plugins.push_back(std::move(plugin));
        }
        if (count == 0) {
            fault(DocumentRule::Plugins, "no PluginList with a Plugin", true);
        }
    }

private:
    // Every element and attribute one the format knows, each where it belongs.
    void checkNames(const pugi::xml_document& xml) {
        // A row is an element name followed by its attributes. The width of 7 is set by Pin with
        // its six attributes; shorter rows are filled up with empty names.
        static constexpr std::string_view known[][7] = {
            {"PluginList"},
            {"Plugin", "id", "name", "category"},
            {"Audio"},
            {"Pin", "name", "datatype", "direction", "default", "metadata", "id"},
        };
        // Runs parallel to the rows of known: the same index gives the element's required parent,
        // with an empty name for the top of the document. A new row must go into both.
        static constexpr std::string_view parentOf[] = {"", "PluginList", "Plugin", "Audio"};
        std::vector<pugi::xml_node> elements;
        // A std::function, because the lambda has to call itself. It adds a parent before its
        // children, so faults come in document order.
        const std::function<void(pugi::xml_node)> collect = [&](pugi::xml_node parent) {
            for (pugi::xml_node child : parent.children()) {
                if (child.type() == pugi::node_element) {
                    elements.push_back(child);
                    collect(child);
                }
            }
        };
        collect(xml);
        for (pugi::xml_node node : elements) {
            const std::string_view element = node.name();
            // The parent of a top element is the document node, which is no element, hence the
            // empty name that parentOf holds for PluginList.
            const std::string_view parent = node.parent().type() == pugi::node_element ? node.parent().name() : "";
            std::size_t row = 0;
            while (row < std::size(known) && known[row][0] != element) {
                ++row;
            }
            // The test for an unknown element must come first: its row is one past the end of
            // parentOf.
            if (row == std::size(known) || parentOf[row] != parent) {
                fault(DocumentRule::Names,
                      "the element " + std::string(element) +
                          (parent.empty() ? std::string(" at the top") : " inside " + std::string(parent)) +
                          ", which the format does not have there",
                      false);
                // The attributes of a misplaced element are not judged. Its children still are, as
                // they were collected beforehand.
                continue;
            }
            for (pugi::xml_attribute attribute : node.attributes()) {
                const std::string_view name = attribute.name();
                // The search starts past the element's own name. An empty attribute name would
                // match the filling of a short row, so it is tested separately.
                if (std::find(std::begin(known[row]) + 1, std::end(known[row]), name) == std::end(known[row]) ||
                    name.empty()) {
                    fault(DocumentRule::Names,
                          "the attribute " + std::string(name) + "=\"" + attribute.value() + "\" of a " +
                              std::string(element) + " element" + namedBy(node) +
                              ", which the format does not know: a host ignores it",
                          false);
                }
            }
        }
        for (pugi::xml_node plugin : xml.child("PluginList").children("Plugin")) {
            std::set<std::string> names;
            for (pugi::xml_node pin : plugin.child("Audio").children("Pin")) {
                // A missing name reads as an empty one, so two unnamed pins count as a repeat.
                // Three pins with one name give two faults.
                if (!names.insert(pin.attribute("name").value()).second) {
                    fault(DocumentRule::Names,
                          "plugin \"" + std::string(plugin.attribute("id").value()) + "\" has two pins named \"" +
                              pin.attribute("name").value() + "\": a host or a user tells them apart by position alone",
                          false);
                }
            }
        }
    }

    static std::string namedBy(pugi::xml_node node) {
        const char* name = node.attribute("name").value();
        return *name == '\0' ? std::string() : " (\"" + std::string(name) + "\")";
    }

    // The refused flag is what parseDescription acts on: true makes it throw, false lets the
    // document pass.
    void fault(DocumentRule rule, std::string text, bool refused) {
        reading.faults.push_back({rule, std::move(text), refused});
    }

    void readPin(PluginDescription& plugin, pugi::xml_node node, std::int32_t position) {
        where = "plugin \"" + plugin.id + "\" pin " + std::to_string(position) + " (\"" +
                node.attribute("name").value() + "\"): ";
        // Hosts number pins by position; an id attribute may only say the same.
        if (pugi::xml_attribute stated = node.attribute("id")) {
            // An id attribute that is present but empty is no number either, and is refused;
            // leaving the attribute out is fine.
            const std::optional<int> id = number(stated.value());
            if (!id || *id < 0) {
                fault(DocumentRule::PinIds, where + "the id \"" + stated.value() + "\" is no pin number", true);
            } else if (*id != position) {
                fault(DocumentRule::PinIds,
                      where + "the id attribute says " + stated.value() +
                          ", but a pin's id is its position among the Pin elements (" + std::to_string(position) + ")",
                      true);
            }
        }
        const std::string_view direction = node.attribute("direction").value();
        // A fault but no refusal: the pin is then built as an input, just like one without a
        // direction.
        if (!direction.empty() && direction != inName && direction != outName) {
            fault(DocumentRule::Datatypes, where + "the direction \"" + std::string(direction) + "\" is not in or out",
                  false);
        }
        const std::string_view datatypeText = node.attribute("datatype").value();
        const std::optional<PinDatatype> datatype = datatypeNamed(datatypeText);
        if (!datatype) {
            fault(DocumentRule::Datatypes,
                  where + "the datatype \"" + std::string(datatypeText) + "\" is not bool, enum or midi", true);
            // Without a datatype there is no way to judge the default or the metadata, so the pin
            // is left out of the plugin.
            return;
        }
        PinDescription pin{
            position,  node.attribute("name").value(),    direction == outName ? PinDirection::Out : PinDirection::In,
            *datatype, node.attribute("default").value(), {}};
        bool listRead = true;
        if (pin.datatype == PinDatatype::Int) {
            // False means the list did not parse, so checkDefault must not compare the default
            // with the choices.
            listRead = readChoices(pin, node.attribute("metadata").value());
        }
        checkDefault(pin, listRead);
        plugin.pins.push_back(std::move(pin));
    }

    bool readChoices(PinDescription& pin, std::string_view metadata) {
        try {
            // Lets the strict parser do the work and turns its exception into a fault, so the
            // reading goes on. On a throw the pin keeps an empty list.
            pin.choices = parseChoices(metadata);
        } catch (const HostError& e) {
            fault(DocumentRule::EnumLists, where + e.what(), true);
            return false;
        }
        if (pin.choices.empty()) {
            fault(DocumentRule::EnumLists, where + "an enum without choices", false);
        }
        // The first fault among the choices ends the search, and the list still counts as read. In
        // "A=1,B=0,C" the labels get 1, 0 and 1, so C is reported for repeating the value 1.
        std::set<int> values;
        std::set<std::string> labels;
        for (const PinChoice& choice : pin.choices) {
            if (choice.label.empty()) {
                fault(DocumentRule::EnumLists, where + "an empty label", false);
                break;
            }
            if (!values.insert(choice.value).second) {
                fault(DocumentRule::EnumLists, where + "the value " + std::to_string(choice.value) + " is given twice",
                      false);
                break;
            }
            if (!labels.insert(choice.label).second) {
                fault(DocumentRule::EnumLists, where + "the label \"" + choice.label + "\" is given twice", false);
                break;
            }
        }
        return true;
    }

    void checkDefault(const PinDescription& pin, bool listRead) {
        const std::string& text = pin.defaultValue;
        // No default is no fault, whatever the datatype; initialValue gives 0 for it.
        if (text.empty()) {
            return;
        }
        std::string problem;
        if (pin.datatype == PinDatatype::Midi) {
            problem = "a MIDI pin with the default \"" + text + "\"";
        } else if (pin.datatype == PinDatatype::Bool) {
            if (text != "0" && text != "1" && text != "true" && text != "false") {
                problem = "the bool default \"" + text + "\" is neither 0 nor 1";
            }
        } else if (const std::optional<int> value = number(text); !value) {
            // An enum's default is a value, not a label: for "Saw,Square" the second choice is
            // written "1", and "Square" ends up here.
            problem = "the default \"" + text + "\" is no number";
        } else if (listRead) { // else the list's own fault says enough
            bool found = false;
            for (const PinChoice& choice : pin.choices) {
                found = found || choice.value == *value;
            }
            if (!found) {
                problem = "the default " + text + " is none of the values its list gives";
            }
        }
        if (!problem.empty()) {
            fault(DocumentRule::Defaults, where + problem, false);
        }
    }

    // Belongs to the caller and must outlive the reader, which adds to it in place.
    DescriptionReading& reading;
    // The start of a pin's fault texts. readPin sets it first, and readChoices and checkDefault
    // rely on it, so they must be called from there.
    std::string where;
};

} // namespace

std::int32_t PinDescription::initialValue() const {
    if (defaultValue == "true") {
        return 1;
    }
    // "false", an empty default and text that is no int all come out as 0 here.
    return number(defaultValue).value_or(0);
}

int PinDescription::choiceValue(std::string_view label) const {
    // Where a label is given twice, the first choice wins.
    for (const PinChoice& choice : choices) {
        if (choice.label == label) {
            return choice.value;
        }
    }
    // Reached when no label matched; the list is built just for the message.
    std::string known;
    for (const PinChoice& choice : choices) {
        known += (known.empty() ? "" : ", ") + choice.label;
    }
    throw HostError("pin \"" + name + "\" has no choice \"" + std::string(label) + "\" (choices: " + known + ")");
}

const PinDescription& PluginDescription::pin(std::string_view pinName) const {
    for (const PinDescription& candidate : pins) {
        if (candidate.name == pinName) {
            // The reference points into pins, so it holds until that vector changes or goes away.
            return candidate;
        }
    }
    throw HostError("plugin \"" + id + "\" has no pin \"" + std::string(pinName) + "\"");
}

std::vector<PinChoice> parseChoices(std::string_view metadata) {
    std::vector<PinChoice> choices;
    int next = 0;
    while (!metadata.empty()) {
        const std::size_t comma = metadata.find(',');
        std::string_view item = metadata.substr(0, comma);
        // An item after the last comma is read if it has text, so "A," gives one choice. An empty
        // item in the middle, as in "A,,B", becomes a choice with an empty label and takes the
        // number 1.
        metadata = comma == std::string_view::npos ? std::string_view{} : metadata.substr(comma + 1);
        std::string_view label = item;
        if (const std::size_t equals = item.find('='); equals != std::string_view::npos) {
            label = item.substr(0, equals);
            // Splits at the first equals sign and trims nothing, so "A=1=2" and "A= 1" both throw.
            const std::optional<int> value = number(item.substr(equals + 1));
            if (!value) {
                throw HostError("malformed enum choice \"" + std::string(item) + "\"");
            }
            next = *value;
        }
        // For "A,B=5,C" next is 0 for A, is set to 5 for B and has counted on to 6 for C.
        choices.push_back({std::string(label), next});
        ++next;
    }
    return choices;
}

std::string_view datatypeName(PinDatatype datatype) {
    for (const DatatypeName& entry : datatypeNames) {
        if (entry.datatype == datatype) {
            return entry.name;
        }
    }
    return "?";
}

std::string_view directionName(PinDirection direction) { return direction == PinDirection::Out ? outName : inName; }

std::vector<std::string> DescriptionReading::faultsOf(DocumentRule rule) const {
    std::vector<std::string> texts;
    for (const DocumentFault& fault : faults) {
        if (fault.rule == rule) {
            texts.push_back(fault.text);
        }
    }
    return texts;
}

namespace {

// Where the bytes stop being UTF-8, or the declaration names another
// encoding; empty when they are UTF-8 throughout.
std::string notUtf8(std::span<const std::uint8_t> bytes) {
    // Tested before the byte scan, which would stop at byte 0 and hide the real reason.
    if (bytes.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        return "the document is UTF-16 (its byte order mark), not UTF-8";
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), std::min<std::size_t>(bytes.size(), 200));
    const std::size_t declared = text.find("encoding=");
    if (text.starts_with("<?xml") && declared != std::string_view::npos && declared < text.find("?>")) {
        std::string name(text.substr(declared + 10, text.find_first_of("\"'", declared + 10) - declared - 10));
        // The character is taken as unsigned because tolower is undefined for negative values
        // other than EOF.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        if (name != "utf-8" && name != "utf8") {
            return "the declaration names the encoding \"" + name + "\", not UTF-8";
        }
    }
    for (std::size_t i = 0; i < bytes.size();) {
        const std::uint8_t lead = bytes[i];
        // The lead byte's top bits give the length of the sequence: 110 for two bytes, 1110 for
        // three, 11110 for four. 0 marks a byte that cannot start one, such as a continuation
        // byte.
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        // The bound is checked before the following bytes are read, so a sequence cut off at the
        // end fails here. Leads 0xC0 and 0xC1 fail too, as they could just encode ASCII in two
        // bytes.
        bool valid = length != 0 && i + length <= bytes.size() && !(length == 2 && lead < 0xC2);
        for (std::size_t k = 1; valid && k < length; ++k) {
            // A continuation byte starts with the bits 10. In 0xC3 0xA9 the lead asks for two
            // bytes and 0xA9 >> 6 is 2, so the pair passes.
            valid = (bytes[i + k] >> 6) == 0x2;
        }
        if (!valid) {
            return "byte " + std::to_string(i) + " is not UTF-8";
        }
        i += length;
    }
    return {};
}

} // namespace

DescriptionReading readDescription(std::span<const std::uint8_t> document) {
    DescriptionReading reading;
    if (std::string problem = notUtf8(document); !problem.empty()) {
        // Not refused, and parsing goes on: load_buffer detects the encoding by itself, so a
        // UTF-16 document can still yield its plugins.
        reading.faults.push_back({DocumentRule::Encoding, std::move(problem), false});
    }
    pugi::xml_document xml;
    // pugixml parses a copy of the buffer, so the caller's bytes stay untouched.
    const pugi::xml_parse_result result = xml.load_buffer(document.data(), document.size());
    if (!result) {
        reading.faults.push_back({DocumentRule::WellFormed,
                                  std::string(result.description()) + " at byte " + std::to_string(result.offset),
                                  true});
        // A tree from a failed parse is not walked; the reading has no plugins, and its last fault
        // says where parsing stopped.
        return reading;
    }
    Reader(reading).read(xml);
    return reading;
}

std::vector<PluginDescription> parseDescription(std::span<const std::uint8_t> document) {
    DescriptionReading reading = readDescription(document);
    for (const DocumentFault& fault : reading.faults) {
        // Faults are in the order they were found, so the message names the first refused one, not
        // the gravest.
        if (fault.refused) {
            throw HostError("malformed description document: " + fault.text);
        }
    }
    // The move is spelled out because a member of a local object would otherwise be copied on
    // return.
    return std::move(reading.plugins);
}
