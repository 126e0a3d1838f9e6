/*
 * Sorts the user's controller assignments into the player's own controls and the plugin's
 * remaining input pins. resolveSteering looks each name up among the inputs, writes the
 * controllers for mode, octaves and latch back into the Steering it was given, and returns the
 * rest as steered pins in the order they were named. A name that fits nothing throws a UsageError
 * listing the inputs.
 */
#include "tools/qvhost/play/steering.h"

#include "tools/common/lower_case.h"
#include "tools/common/usage_error.h"

namespace {

const PinDescription* inputNamed(const PluginDescription& plugin, const std::string& name) {
    for (const PinDescription& pin : plugin.pins) {
        // Case does not matter, and the first match wins. MIDI inputs are left out because they
        // carry messages, not a value to set.
        if (pin.direction == PinDirection::In && pin.datatype != PinDatatype::Midi &&
            lowerCase(pin.name) == lowerCase(name)) {
            return &pin;
        }
    }
    return nullptr;
}

std::string inputNames(const PluginDescription& plugin) {
    std::string names;
    for (const PinDescription& pin : plugin.pins) {
        if (pin.direction == PinDirection::In && pin.datatype != PinDatatype::Midi) {
            names += (names.empty() ? "" : ", ") + pin.name;
        }
    }
    return names.empty() ? "none" : names;
}

} // namespace

std::vector<SteeredPin> resolveSteering(Steering& steering, const PluginDescription& plugin,
                                        const PinDescription* modePin, const PinDescription* octavePin) {
    std::vector<SteeredPin> steered;
    for (const auto& [name, controller] : steering.named) {
        const std::string word = lowerCase(name);
        const PinDescription* pin = inputNamed(plugin, name);
        // A pin's real name goes before the general word: "mode" stands for modePin only when no
        // input is itself called that. An input named Mode that is not modePin is steered like any
        // other.
        if ((pin != nullptr && pin == modePin) || (pin == nullptr && word == "mode" && modePin != nullptr)) {
            steering.mode = controller;
        } else if ((pin != nullptr && pin == octavePin) ||
                   (pin == nullptr && word == "octaves" && octavePin != nullptr)) {
            steering.octaves = controller;
        } else if (pin != nullptr) {
            SteeredPin steer{controller, pin->id, {}};
            for (const PinChoice& choice : pin->choices) {
                steer.values.push_back(choice.value);
            }
            // A Bool has its two values without a list; any other pin needs choices, as the
            // controller's range is divided among them.
            if (pin->datatype != PinDatatype::Bool && steer.values.empty()) {
                throw UsageError("--cc " + name + ": the pin " + pin->name +
                                 " has no list of choices to spread the controller over");
            }
            steered.push_back(steer);
        } else if (word == "latch") {
            // Reached only when no input is called latch, so a plugin's own Latch pin takes the
            // controller instead.
            steering.latch = controller;
        } else {
            throw UsageError("--cc " + name + ": the plugin has no input pin of that name; its pins: " +
                             inputNames(plugin) + " (or rate, reset, latch)");
        }
    }
    return steered;
}
