// Writes the header of what a description document says of each plugin's
// pins (framework/document_pin.h), read by the one reader hosts use:
//   qv_document_header DOCUMENT.xml HEADER.h NAMESPACE
// Each plugin is an array of DocumentPin by pin position, named after its id
// in lower camel case ("QV Pattern Arpeggiator" is qvPatternArpeggiator).
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "host/description.h"
#include "host/host_error.h"

namespace {

// "QV Pattern Arpeggiator" -> "qvPatternArpeggiator": the first word in
// lower case, each later one with a capital; a name that begins with a
// digit gets "plugin" before it.
std::string identifierOf(const std::string& id) {
    std::string name;
    bool firstWord = true, wordStart = false;
    for (const char c : id) {
        const auto letter = static_cast<unsigned char>(c);
        if (std::isalnum(letter) == 0) {
            firstWord = name.empty();
            wordStart = !name.empty();
            continue;
        }
        name += static_cast<char>(firstWord ? std::tolower(letter) : wordStart ? std::toupper(letter) : letter);
        wordStart = false;
    }
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front())) != 0) {
        name = "plugin" + name;
    }
    return name;
}

// A name as a comment can hold it: a control character (a line break a
// document wrote as an entity) would end the comment and start code.
std::string commented(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20) {
            c = ' ';
        }
    }
    return text;
}

std::string headerOf(const std::vector<PluginDescription>& plugins, const std::string& document,
                     const std::string& space) {
    std::ostringstream out;
    out << "// Written by the build from " << document << ": what it says of each plugin's\n"
        << "// pins, by position. Not to be edited: the document is the source.\n"
        << "#pragma once\n\n#include <array>\n\n#include \"framework/document_pin.h\"\n\n"
        << "namespace " << space << " {\n";
    for (const PluginDescription& plugin : plugins) {
        out << "\n// \"" << commented(plugin.id) << "\"\n"
            << "inline constexpr std::array<DocumentPin, " << plugin.pins.size() << "> " << identifierOf(plugin.id)
            << "{{\n";
        for (const PinDescription& pin : plugin.pins) {
            out << "    {" << pin.initialValue() << ", " << pin.choices.size() << "}, // " << pin.id << " \""
                << commented(pin.name) << "\"\n";
        }
        out << "}};\n";
    }
    out << "\n} // namespace " << space << "\n";
    return out.str();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: " << (argc > 0 ? argv[0] : "qv_document_header") << " DOCUMENT.xml HEADER.h NAMESPACE\n";
        return 2;
    }
    const std::string document = std::filesystem::path(argv[1]).filename().string();
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << argv[1] << ": cannot be read\n";
        return 2;
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    try {
        const std::string header = headerOf(parseDescription(bytes), document, argv[3]);
        std::ofstream out(argv[2], std::ios::binary);
        if (!(out << header) || !out.flush()) {
            std::cerr << argv[2] << ": cannot be written\n";
            return 2;
        }
        return 0;
    } catch (const HostError& error) {
        std::cerr << document << ": " << error.what() << "\n";
        return 1;
    }
}
