#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "module/pin_codes.h"

// What a module's description document says of its plugins.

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

// Throws HostError when the document is not well-formed or lists no plugin.
std::vector<PluginDescription> parseDescription(std::span<const std::uint8_t> document);

// The document's names of the datatypes: "bool", "enum" (Int), "midi".
std::string_view datatypeName(PinDatatype datatype);

// Enum metadata: labels separated by commas, numbered from 0; "label=value"
// sets the value, and the labels after it count on from there.
std::vector<PinChoice> parseChoices(std::string_view metadata);
