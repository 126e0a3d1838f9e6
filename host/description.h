#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "module/pin_codes.h"

// What a module's description document says of its plugins. One reader for
// every program: hosts read it strictly (parseDescription), the validator
// leniently (readDescription), so both number pins and name datatypes alike.

struct PinChoice {
    std::string label;
    int value;
};

struct PinDescription {
    std::int32_t id; // its position in the document
    std::string name;
    PinDirection direction;
    PinDatatype datatype; // an enum is Int with choices
    std::string defaultValue;
    std::vector<PinChoice> choices; // for enums, from the metadata

    // The value a host sends the pin before anything else: its default, or
    // 0 (false) where it has none.
    std::int32_t initialValue() const;

    // The value of a choice by its label, or throws HostError.
    int choiceValue(std::string_view label) const;
};

struct PluginDescription {
    std::string id;
    std::string name;
    std::string category;
    std::vector<PinDescription> pins;

    // The pin with this name, or throws HostError.
    const PinDescription& pin(std::string_view pinName) const;
};

// The rules a document can break, one to each of the validator's document
// checks.
// Names: an element or attribute the format does not know (a typo such as
// "defualt" leaves a pin at 0 without a word), or a pin name a plugin gives
// twice. Encoding: the document is not UTF-8.
enum class DocumentRule { WellFormed, Plugins, PinIds, Datatypes, Defaults, EnumLists, Names, Encoding };

struct DocumentFault {
    DocumentRule rule;
    std::string text; // where, then what: plugin "ID" pin N ("Name"): ...
    bool refused;     // a host cannot read the document past it
};

struct DescriptionReading {
    std::vector<PluginDescription> plugins; // every plugin and pin that could be read
    std::vector<DocumentFault> faults;

    std::vector<std::string> faultsOf(DocumentRule rule) const;
};

// Reads all it can and says every fault it meets; never throws.
DescriptionReading readDescription(std::span<const std::uint8_t> document);

// As a host reads it: throws HostError at the first fault a host cannot
// read past (not well-formed XML, no plugin, a plugin without id, an unknown
// datatype, an enum list that does not parse, a pin id attribute other than
// its position); the other faults pass.
std::vector<PluginDescription> parseDescription(std::span<const std::uint8_t> document);

// The document's names of the datatypes: "bool", "enum" (Int), "midi".
std::string_view datatypeName(PinDatatype datatype);
// And of the directions: "in" (or none), "out".
std::string_view directionName(PinDirection direction);

// Enum metadata: labels separated by commas, numbered from 0; "label=value"
// sets the value, and the labels after it count on from there. Throws
// HostError on a value that is no number.
std::vector<PinChoice> parseChoices(std::string_view metadata);
