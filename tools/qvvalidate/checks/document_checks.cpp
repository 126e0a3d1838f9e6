// The description document: what it declares, and whether the factory
// agrees with it.
#include <charconv>
#include <functional>
#include <optional>
#include <set>

#include <pugixml.hpp>

#include "host/host_error.h"
#include "module/identifier_values.h"
#include "module/result_codes.h"
#include "tools/qvvalidate/checks/checks.h"
#include "host/module_file.h"
#include "host/utf16_text.h"
#include "host/plugin_instance.h"
#include "host/plugin_host.h"

namespace {

// Owns the parsed tree. A pugi::xml_node is only a handle into it, so nodes must not outlive the
// Document. It is handed on by reference because an xml_document cannot be copied.
struct Document {
    pugi::xml_document xml;
};

// Runs `check` on the document's XML; a skip when there is none to read.
Outcome onDocument(CheckContext& context, const std::function<Outcome(Document&)>& check) {
    ModuleFile& module = context.module();
    Document document;
    // The empty test comes first, so the parser is not called without text. load_buffer parses a
    // copy of the bytes and leaves the module's own text unchanged; its result reads as false on a
    // parsing error.
    if (module.document().empty() || !document.xml.load_buffer(module.document().data(), module.document().size())) {
        return Outcome::skip("no readable description document (see file.document)");
    }
    return check(document);
}

// Names a pin by its place in the plugin, counted from 0, and not by any id it states. A missing
// attribute reads as an empty string in pugixml, never as null, so the text can be joined without
// a test.
std::string where(pugi::xml_node plugin, pugi::xml_node pin, int position) {
    return std::string("plugin \"") + plugin.attribute("id").value() + "\" pin " + std::to_string(position) + " (\"" +
           pin.attribute("name").value() + "\")";
}

// Takes a decimal int only when it fills the whole text. "12" gives 12 and "-3" gives -3, while
// "", "12x", " 12", "+12" and values too large for an int give nullopt. The end pointer has to be
// compared because from_chars succeeds on "12x" after reading 12.
std::optional<int> number(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Calls `visit` on the pins in document order and puts the pin's place before any fault it
// returns; an empty string means no fault. A missing PluginList or Audio element gives an empty
// range, so nothing is visited there.
template <typename Visit>
std::vector<std::string> eachPin(Document& document, Visit visit) {
    std::vector<std::string> faults;
    for (pugi::xml_node plugin : document.xml.child("PluginList").children("Plugin")) {
        // Starts again for each plugin and counts faulty pins too, so a reported position matches
        // the pin's place in the file.
        int position = 0;
        for (pugi::xml_node pin : plugin.child("Audio").children("Pin")) {
            if (std::string fault = visit(plugin, pin, position); !fault.empty()) {
                faults.push_back(where(plugin, pin, position) + ": " + fault);
            }
            ++position;
        }
    }
    return faults;
}

// Shows the first fault in full and only counts the others: three faults give the first one's text
// and "(and 2 more)". `passed` is used only when there are no faults.
Outcome verdictOf(const std::vector<std::string>& faults, std::string passed) {
    if (faults.empty()) {
        return Outcome::pass(std::move(passed));
    }
    std::string text = faults.front();
    if (faults.size() > 1) {
        text += " (and " + std::to_string(faults.size() - 1) + " more)";
    }
    return Outcome::fail(text);
}

// Creates a plugin by id; true when an object came back (released again).
bool creates(ModuleFile& module, const std::u16string& id, std::int32_t subtype) {
    PluginHost host;
    // Starts as null so that a factory which refuses without writing to it reads as having created
    // nothing. The result code is not looked at; the pointer alone decides.
    void* object = nullptr;
    module.factory().createInstance(id.c_str(), subtype, host.unknown(), &object);
    if (object != nullptr) {
        // The object is released while `host` still exists, since it was created with a pointer to
        // that host.
        static_cast<gmpi::IMpUnknown*>(object)->release();
        return true;
    }
    return false;
}

} // namespace

Outcome checkPluginIdsAndNames(CheckContext& context) {
    return onDocument(context, [&](Document& document) {
        std::vector<std::string> faults;
        std::set<std::string> ids;
        int count = 0;
        for (pugi::xml_node plugin : document.xml.child("PluginList").children("Plugin")) {
            // Counted before the tests, so a plugin without an id is named by its place from 1.
            ++count;
            const std::string id = plugin.attribute("id").value();
            // An empty id is kept out of the set. Two plugins without ids are then reported as
            // lacking them, not as sharing one.
            if (id.empty()) {
                faults.push_back("plugin " + std::to_string(count) + " has no id");
            } else if (!ids.insert(id).second) {
                faults.push_back("the id \"" + id + "\" is given twice");
            }
            if (std::string_view(plugin.attribute("name").value()).empty()) {
                faults.push_back("plugin \"" + id + "\" has no name");
            }
            // A missing child is a null node, which tests false. An Audio element without pins is
            // accepted.
            if (!plugin.child("Audio")) {
                faults.push_back("plugin \"" + id + "\" has no Audio element for its pins");
            }
        }
        return verdictOf(faults, std::to_string(count) + " plugin(s), each with an id and a name");
    });
}

Outcome checkPinIdsUnique(CheckContext& context) {
    return onDocument(context, [&](Document& document) {
        // Pins are numbered by position; a pin that states an id must keep it unique.
        std::vector<std::string> faults;
        for (pugi::xml_node plugin : document.xml.child("PluginList").children("Plugin")) {
            // One set for each plugin: two plugins may use the same pin ids.
            std::set<int> seen;
            int position = 0;
            for (pugi::xml_node pin : plugin.child("Audio").children("Pin")) {
                // Stated and implied ids share the set. If the first pin states id 1 and the
                // second states none, the second takes its position, 1, and is reported as taken.
                int id = position;
                if (pugi::xml_attribute stated = pin.attribute("id")) {
                    const std::optional<int> parsed = number(stated.value());
                    if (!parsed || *parsed < 0) {
                        faults.push_back(where(plugin, pin, position) + ": the id \"" + stated.value() +
                                         "\" is no pin number");
                        // The `continue` passes over the increment at the end of the loop, so the
                        // position has to move on here as well. Without this the later pins would
                        // get wrong positions and wrong implied ids.
                        ++position;
                        continue;
                    }
                    id = *parsed;
                }
                if (!seen.insert(id).second) {
                    faults.push_back(where(plugin, pin, position) + ": the pin id " + std::to_string(id) + " is taken");
                }
                ++position;
            }
        }
        return verdictOf(faults, "every pin id unique");
    });
}

Outcome checkDatatypesAndDirections(CheckContext& context) {
    return onDocument(context, [&](Document& document) {
        const auto faults = eachPin(document, [](pugi::xml_node, pugi::xml_node pin, int) -> std::string {
            // A pin without a datatype reads as "" and is a fault, whereas the direction below may
            // be left out.
            const std::string_view datatype = pin.attribute("datatype").value();
            if (datatype != "bool" && datatype != "enum" && datatype != "midi") {
                return "the datatype \"" + std::string(datatype) + "\" is not bool, enum or midi";
            }
            const std::string_view direction = pin.attribute("direction").value();
            if (!direction.empty() && direction != "in" && direction != "out") {
                return "the direction \"" + std::string(direction) + "\" is not in or out";
            }
            return {};
        });
        return verdictOf(faults, "datatypes and directions the format knows");
    });
}

Outcome checkDefaultsInRange(CheckContext& context) {
    return onDocument(context, [&](Document& document) {
        const auto faults = eachPin(document, [](pugi::xml_node, pugi::xml_node pin, int) -> std::string {
            const std::string_view datatype = pin.attribute("datatype").value();
            const std::string text = pin.attribute("default").value();
            // A missing default and an empty one look the same here, and neither is tested.
            if (text.empty()) {
                return {};
            }
            if (datatype == "midi") {
                return "a MIDI pin with the default \"" + text + "\"";
            }
            if (datatype == "bool") {
                // The comparison is exact, so "TRUE" or "01" is refused.
                return text == "0" || text == "1" || text == "true" || text == "false"
                           ? std::string{}
                           : "the bool default \"" + text + "\" is neither 0 nor 1";
            }
            // Other datatypes are left to checkDatatypesAndDirections, so that a misspelt datatype
            // is not reported twice.
            if (datatype != "enum") {
                return {};
            }
            const std::optional<int> value = number(text);
            if (!value) {
                return "the default \"" + text + "\" is no number";
            }
            try {
                // The default is compared with the values of the choices, not with their places in
                // the list. With the values 0, 1 and 4, a default of 4 is found and 2 is not.
                for (const PinChoice& choice : parseChoices(pin.attribute("metadata").value())) {
                    if (choice.value == *value) {
                        return {};
                    }
                }
            } catch (const HostError&) {
                return {}; // the list's own fault, reported by document.enum-lists
            }
            return "the default " + text + " is none of the values its list gives";
        });
        return verdictOf(faults, "every default a value of its pin");
    });
}

Outcome checkEnumLists(CheckContext& context) {
    return onDocument(context, [&](Document& document) {
        const auto faults = eachPin(document, [](pugi::xml_node, pugi::xml_node pin, int) -> std::string {
            if (std::string_view(pin.attribute("datatype").value()) != "enum") {
                return {};
            }
            // Declared outside the try block so that only the parsing is guarded and the tests
            // below can still use the list.
            std::vector<PinChoice> choices;
            try {
                choices = parseChoices(pin.attribute("metadata").value());
            } catch (const HostError& e) {
                return e.what();
            }
            if (choices.empty()) {
                return "an enum without choices";
            }
            // Values and labels are tracked apart, since a repeat of either makes a choice
            // ambiguous. The first fault ends the pin: for values 0, 1, 1 the third choice is
            // reported and later ones are not looked at.
            std::set<int> values;
            std::set<std::string> labels;
            for (const PinChoice& choice : choices) {
                if (choice.label.empty()) {
                    return "an empty label";
                }
                if (!values.insert(choice.value).second) {
                    return "the value " + std::to_string(choice.value) + " is given twice";
                }
                if (!labels.insert(choice.label).second) {
                    return "the label \"" + choice.label + "\" is given twice";
                }
            }
            return {};
        });
        return verdictOf(faults, "every enum list parses, its values and labels unique");
    });
}

Outcome checkPluginsCreatable(CheckContext& context) {
    ModuleFile& module = context.module();
    if (module.plugins().empty()) {
        return Outcome::skip("no plugins to create: " + module.documentError());
    }
    for (const PluginDescription& plugin : module.plugins()) {
        context.step("creating \"" + plugin.id + "\"");
        // Declared before the object and in the same scope, so the host outlives the plugin
        // created with it.
        PluginHost host;
        gmpi::IMpUnknown* unknown = createPlugin(module, plugin, host);
        void* view = nullptr;
        // Both the result and the pointer have to agree: MP_OK with a null pointer does not count
        // as an answer.
        const bool answers = unknown->queryInterface(&gmpi::MP_IID_PLUGIN2, &view) == gmpi::MP_OK && view != nullptr;
        // Tested on the pointer alone, so a view that came with a failing result is given back
        // too. Both references are released before the verdict, which lets the failure return
        // without leaking.
        if (view != nullptr) {
            static_cast<gmpi::IMpUnknown*>(view)->release();
        }
        unknown->release();
        if (!answers) {
            return Outcome::fail("\"" + plugin.id + "\" is created but does not answer IMpPlugin2");
        }
    }
    return Outcome::pass("created " + std::to_string(module.plugins().size()) + " plugin(s) by their ids");
}

Outcome checkFactoryCreatesOnlyDocumented(CheckContext& context) {
    ModuleFile& module = context.module();
    if (module.plugins().empty()) {
        return Outcome::skip("no plugins documented: " + module.documentError());
    }
    std::set<std::string> documented;
    for (const PluginDescription& plugin : module.plugins()) {
        documented.insert(plugin.id);
    }
    // Ids a module might answer by mistake: names, other cases, other subtypes.
    struct Candidate {
        std::string id;
        std::int32_t subtype;
    };
    // The empty id is tried once, whatever the document holds. Each plugin then adds eight
    // candidates: its name, three changed spellings of its id, and the exact id under four other
    // subtypes.
    std::vector<Candidate> candidates{{"", 0}};
    for (const PluginDescription& plugin : module.plugins()) {
        candidates.push_back({plugin.name, 0});
        std::string upper = plugin.id, lower = plugin.id;
        for (char& c : upper) {
            // Only ASCII letters change, by the fixed distance of 32: 'a' (97) becomes 'A' (65).
            // Bytes of longer UTF-8 characters stay as they are, so the id remains valid text.
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        }
        for (char& c : lower) {
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        }
        candidates.push_back({upper, 0});
        candidates.push_back({lower, 0});
        candidates.push_back({" " + plugin.id, 0});
        // Subtype 0 is the one treated as documented, so the exact id with any of these has to
        // create nothing.
        for (const std::int32_t subtype : {1, -1, 2, 0x7FFFFFFF}) {
            candidates.push_back({plugin.id, subtype});
        }
    }
    int tried = 0;
    for (const Candidate& candidate : candidates) {
        // A candidate can turn out to be a real id, for instance when an id has no lower case
        // letters and its upper case form is itself. Creating that one is right, so it is passed
        // over. Candidates with another subtype are not excused.
        if (candidate.subtype == 0 && documented.contains(candidate.id)) {
            continue;
        }
        // Counts only the calls made. One plugin with both id and name "Gain" gives nine
        // candidates, of which the name is passed over, so the report says 8.
        ++tried;
        context.step("createInstance(\"" + candidate.id + "\", " + std::to_string(candidate.subtype) + ")");
        if (creates(module, utf16Of(candidate.id), candidate.subtype)) {
            return Outcome::fail("createInstance(\"" + candidate.id + "\", subtype " +
                                 std::to_string(candidate.subtype) +
                                 ") created a plugin that the document does not name");
        }
    }
    return Outcome::pass("nothing created for " + std::to_string(tried) + " undocumented ids and subtypes");
}
