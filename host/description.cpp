/*
 * Turns a module's XML description into plugin and pin records, and looks pins and choices up in
 * them by name. Each Plugin element gives one record, its Pin elements are numbered as they come,
 * and the metadata of enum pins is split into labelled values. Whatever cannot be understood ends
 * the parse with a HostError that quotes the offending text, so a caller gets the whole list or
 * none of it.
 */
#include "host/description.h"

#include <charconv>

#include <pugixml.hpp>

#include "host/host_error.h"

// Labels are compared exactly, and the first match wins where a label occurs twice. The error
// lists the known labels, so that a mistyped one can be corrected from the message alone.
int PinDescription::choiceValue(std::string_view label) const {
    for (const PinChoice& choice : choices) {
        if (choice.label == label) {
            return choice.value;
        }
    }
    std::string known;
    for (const PinChoice& choice : choices) {
        known += (known.empty() ? "" : ", ") + choice.label;
    }
    throw HostError("pin \"" + name + "\" has no choice \"" + std::string(label) + "\" (choices: " + known + ")");
}

const PinDescription& PluginDescription::pin(std::string_view pinName) const {
    for (const PinDescription& candidate : pins) {
        if (candidate.name == pinName) {
            return candidate;
        }
    }
    throw HostError("plugin \"" + id + "\" has no pin \"" + std::string(pinName) + "\"");
}

std::vector<PinChoice> parseChoices(std::string_view metadata) {
    std::vector<PinChoice> choices;
    // The value for the next label without one of its own: "a,b=5,c" gives a 0, b 5 and c 6.
    int next = 0;
    while (!metadata.empty()) {
        const std::size_t comma = metadata.find(',');
        std::string_view item = metadata.substr(0, comma);
        // After the last comma nothing is left and the loop ends, so "a," gives one choice. An
        // empty item in the middle, as in "a,,b", still becomes a choice with an empty label and
        // takes a number.
        metadata = comma == std::string_view::npos ? std::string_view{} : metadata.substr(comma + 1);
        std::string_view label = item;
        if (const std::size_t equals = item.find('='); equals != std::string_view::npos) {
            label = item.substr(0, equals);
            const std::string_view number = item.substr(equals + 1);
            int value = 0;
            const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
            // The number must fill the rest of the item: "a=5x", "a= 5" and "a=" are all refused,
            // as is a value too large for an int.
            if (error != std::errc{} || end != number.data() + number.size()) {
                throw HostError("malformed enum choice \"" + std::string(item) + "\"");
            }
            next = value;
        }
        choices.push_back({std::string(label), next});
        ++next;
    }
    return choices;
}

namespace {

struct DatatypeName {
    std::string_view name;
    PinDatatype datatype;
};
// Read in both directions, by parseDatatype and by datatypeName, so one new row serves both. Names
// and datatypes must each stay unique, as the first match is taken.
constexpr DatatypeName datatypeNames[] = {
    {"bool", PinDatatype::Bool},
    {"enum", PinDatatype::Int},
    {"midi", PinDatatype::Midi},
};

PinDatatype parseDatatype(std::string_view name, std::string_view pinName) {
    for (const DatatypeName& entry : datatypeNames) {
        if (entry.name == name) {
            return entry.datatype;
        }
    }
    throw HostError("malformed description document: pin \"" + std::string(pinName) + "\" has the unknown datatype \"" +
                    std::string(name) + "\"");
}

} // namespace

std::string_view datatypeName(PinDatatype datatype) {
    for (const DatatypeName& entry : datatypeNames) {
        if (entry.datatype == datatype) {
            return entry.name;
        }
    }
    return "?";
}

std::vector<PluginDescription> parseDescription(std::span<const std::uint8_t> document) {
    pugi::xml_document xml;
    const pugi::xml_parse_result result = xml.load_buffer(document.data(), document.size());
    if (!result) {
        throw HostError(std::string("malformed description document: ") + result.description() + " at byte " +
                        std::to_string(result.offset));
    }
    std::vector<PluginDescription> plugins;
    // pugixml answers a missing element with an empty node, so a document without a PluginList
    // runs through no iteration and is caught by the test for an empty list below.
    for (pugi::xml_node node : xml.child("PluginList").children("Plugin")) {
        PluginDescription plugin{
            node.attribute("id").value(), node.attribute("name").value(), node.attribute("category").value(), {}};
        // A missing attribute reads as "", so this catches an absent id as well as an empty one.
        if (plugin.id.empty()) {
            throw HostError("malformed description document: a plugin without an id");
        }
        // Starts again at 0 for each plugin, and counts every Pin, as the position becomes the
        // pin's id.
        std::int32_t position = 0;
        for (pugi::xml_node pinNode : node.child("Audio").children("Pin")) {
            PinDescription pin{position++,
                               pinNode.attribute("name").value(),
                               std::string_view(pinNode.attribute("direction").value()) == "out" ? PinDirection::Out
                                                                                                 : PinDirection::In,
                               parseDatatype(pinNode.attribute("datatype").value(), pinNode.attribute("name").value()),
                               pinNode.attribute("default").value(),
                               {}};
            if (pin.datatype == PinDatatype::Int) {
                pin.choices = parseChoices(pinNode.attribute("metadata").value());
            }
            plugin.pins.push_back(std::move(pin));
        }
        plugins.push_back(std::move(plugin));
    }
    if (plugins.empty()) {
        throw HostError("malformed description document: no PluginList with a Plugin");
    }
    return plugins;
}
