/*
 * Matches names against the pins in a plugin's description and turns --set text into pin ids and
 * values, throwing an error that says what would fit when it cannot. PluginPins comes first: the
 * option check and the defaults read the pointers it found. Those lead into the description's own
 * pin list, so the description must outlive them and its list must not change. Name lookups, the
 * names listed in errors and the defaults share one test for a value input.
 */
#include "tools/qvhost/plugin_pins.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "tools/common/command_error.h"
#include "tools/common/lower_case.h"
#include "tools/common/usage_error.h"

namespace {

bool isValueInput(const PinDescription& pin) {
    return pin.direction == PinDirection::In && pin.datatype != PinDatatype::Midi;
}

// Returns the first match in document order, so a later pin of the same name cannot be reached by
// name. Null means the plugin has no such value input, and callers rely on that to tell.
const PinDescription* valueInput(const PluginDescription& plugin, const std::string& name) {
    for (const PinDescription& pin : plugin.pins) {
        if (isValueInput(pin) && lowerCase(pin.name) == lowerCase(name)) {
            return &pin;
        }
    }
    return nullptr;
}

std::string valueInputNames(const PluginDescription& plugin) {
    std::string names;
    for (const PinDescription& pin : plugin.pins) {
        if (isValueInput(pin)) {
            names += (names.empty() ? "" : ", ") + pin.name;
        }
    }
    return names.empty() ? "none" : names;
}

// The whole text must be a number that fits an int: "12" gives 12, while "12x" stops early, "+3"
// does not parse and too large a number is out of range, so these give nullopt.
std::optional<int> wholeNumber(const std::string& text) {
    int number = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    return error == std::errc() && stop == end && !text.empty() ? std::optional(number) : std::nullopt;
}

int valueOf(const PinDescription& pin, const std::string& text, const std::string& setting) {
    const std::string value = lowerCase(text);
    if (pin.datatype == PinDatatype::Bool) {
        if (value == "true" || value == "on" || value == "1") {
            return 1;
        }
        if (value == "false" || value == "off" || value == "0") {
            return 0;
        }
        throw UsageError("--set " + setting + ": " + pin.name + " is true or false (on or off, 1 or 0), not \"" + text +
                         "\"");
    }
    const std::optional<int> number = wholeNumber(text);
    std::string known;
    // The first choice that fits by label or by number wins: if an earlier choice has the value 8,
    // "8" picks it over a later one labelled "8".
    for (const PinChoice& choice : pin.choices) {
        if (lowerCase(choice.label) == value || (number && choice.value == *number)) {
            return choice.value;
        }
        known += (known.empty() ? "" : ", ") + choice.label;
    }
    // Without a list of choices there is no range to check, so any whole number that fits an int
    // passes, negative ones too.
    if (pin.choices.empty() && number) {
        return *number;
    }
    throw UsageError("--set " + setting + ": " + pin.name + " is one of " + known + ", not \"" + text + "\"");
}

} // namespace

PluginPins::PluginPins(const PluginDescription& plugin) {
    for (const PinDescription& pin : plugin.pins) {
        if (pin.datatype == PinDatatype::Midi && pin.direction == PinDirection::In && midiIn < 0) {
            midiIn = pin.id;
        } else if (pin.datatype == PinDatatype::Midi && pin.direction == PinDirection::Out && midiOut < 0) {
            midiOut = pin.id;
        }
    }
    // With both missing, the message names only the input.
    if (midiIn < 0 || midiOut < 0) {
        throw CommandError("plugin \"" + plugin.id + "\" has no MIDI " + (midiIn < 0 ? "input" : "output") +
                           " pin: qvhost drives plugins with a MIDI input and a MIDI output");
    }
    clock = valueInput(plugin, "Clock");
    reset = valueInput(plugin, "Reset");
    mode = valueInput(plugin, "Mode");
    octave = valueInput(plugin, "Octave");
    swing = valueInput(plugin, "Swing");
    seed = valueInput(plugin, "Seed");
    bar = valueInput(plugin, "Bar");
    if (bar != nullptr && bar->datatype != PinDatatype::Bool) {
        bar = nullptr; // a Bar of another kind is the plugin's own business
    }
}

void checkOptionsFit(const ArpeggioSettings& s, const PluginDescription& plugin, const PluginPins& pins) {
    const auto refuse = [&](const std::string& option, const std::string& why) {
        throw UsageError(option + ": plugin \"" + plugin.id + "\" " + why + "; set its own pins with --set PIN=VALUE " +
                         "(its value inputs: " + valueInputNames(plugin) + ")");
    };
    if (s.mode && pins.mode == nullptr) {
        refuse("--mode " + *s.mode, "has no Mode pin");
    }
    if (s.octaves && pins.octave == nullptr) {
        refuse("--octaves " + *s.octaves, "has no Octave pin");
    }
    // A swing of 0 passes even with a Swing pin, as it adds nothing to the plugin's own.
    if (s.swing && *s.swing > 0 && pins.swing != nullptr) {
        refuse("--swing", "swings with a Swing pin of its own, which --swing would add to");
    }
}

PinSetting pinSetting(const PluginDescription& plugin, const std::string& text) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) {
        throw UsageError("--set is PIN=VALUE or PIN=VALUE@BEAT, not \"" + text + "\"");
    }
    const std::string name = text.substr(0, equals);
    std::string value = text.substr(equals + 1);
    std::optional<double> beat;
    if (const std::size_t at = value.rfind('@'); at != std::string::npos) {
        const std::string beatText = value.substr(at + 1);
        double b = 0;
        const char* end = beatText.data() + beatText.size();
        const auto [stop, error] = std::from_chars(beatText.data(), end, b);
        // from_chars also reads "inf" and "nan", which are no place in the music, hence the test
        // for a finite number.
        if (error != std::errc() || stop != end || beatText.empty() || !std::isfinite(b) || b < 0) {
            throw UsageError("--set " + text + ": the beat after @ is a number of quarter notes from 0, not \"" +
                             beatText + "\"");
        }
        beat = b;
        value.resize(at);
    }
    const PinDescription* pin = valueInput(plugin, name);
    if (pin == nullptr) {
        throw UsageError("--set " + text + ": plugin \"" + plugin.id + "\" has no input pin \"" + name +
                         "\" (its value inputs: " + valueInputNames(plugin) + ")");
    }
    return {pin->id, valueOf(*pin, value, text), beat};
}

std::vector<std::pair<std::int32_t, std::int32_t>> documentDefaults(const PluginDescription& plugin,
                                                                    const PluginPins& pins) {
    std::vector<std::pair<std::int32_t, std::int32_t>> defaults;
    for (const PinDescription& pin : plugin.pins) {
        // Compared by address, so pins must have been built from this same description, not from a
        // copy. Swing and Seed are not in the list, so they get their defaults like the rest.
        const bool driven =
            &pin == pins.clock || &pin == pins.reset || &pin == pins.mode || &pin == pins.octave || &pin == pins.bar;
        if (isValueInput(pin) && !driven) {
            defaults.emplace_back(pin.id, pin.initialValue());
        }
    }
    return defaults;
}

std::string setPinsNamed(const PluginDescription& plugin, const std::vector<PinSetting>& settings) {
    std::string names;
    std::vector<std::int32_t> named;
    for (const PinSetting& setting : settings) {
        if (std::find(named.begin(), named.end(), setting.pinId) == named.end()) {
            named.push_back(setting.pinId);
            // The id serves as an index here, so a pin's id must equal its position in the
            // plugin's pin list.
            names += (names.empty() ? "; --set " : ", ") + plugin.pins[static_cast<std::size_t>(setting.pinId)].name;
        }
    }
    return names;
}
