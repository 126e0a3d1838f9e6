// The pin check of a module: its code, linked into this program, creates
// each plugin its description document names, and the pins the code
// registers (id, datatype, direction) must be the document's, in its order.
// A pin's id is its place in registration order, so a pin registered out of
// order is another pin to every host. A value pin the code starts at other
// than 0 must start at the document's default (a fresh pin may hold 0 until
// the host sends it), and an enum pin whose choices the code counts must
// have the document's number of them. One line names the first difference.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "framework/mp_control_pin.h"
#include "framework/mp_plugin_base.h"
#include "host/description.h"
#include "host/host_error.h"
#include "host/utf16_text.h"
#include "module/mp_factory.h"

namespace {

std::string directionWord(PinDirection direction) { return direction == PinDirection::In ? "input" : "output"; }

// "a bool input", "an enum output".
std::string shown(PinDatatype datatype, PinDirection direction) {
    const std::string_view name = datatypeName(datatype);
    return (name.starts_with('e') ? "an " : "a ") + std::string(name) + " " + directionWord(direction);
}

// What a value pin of the code starts at, and the choices it counts; none for MIDI.
struct Start {
    std::int32_t value;
    std::int32_t choices;
};
std::optional<Start> startOf(const MpPinBase& pin) {
    if (const auto* number =
            dynamic_cast<const MpControlPinBase<int, static_cast<std::int32_t>(PinDatatype::Int)>*>(&pin)) {
        return Start{number->value, number->choices};
    }
    if (const auto* flag =
            dynamic_cast<const MpControlPinBase<bool, static_cast<std::int32_t>(PinDatatype::Bool)>*>(&pin)) {
        return Start{flag->value ? 1 : 0, 0};
    }
    return std::nullopt;
}

// Empty when the pin starts as the document says, else why not.
std::string startDifference(const MpPinBase& pin, const PinDescription& wanted, const std::string& document) {
    const std::optional<Start> start = startOf(pin);
    if (!start) {
        return {};
    }
    if (start->value != 0 && start->value != wanted.initialValue()) {
        return "\"" + wanted.name + "\" starts at " + std::to_string(start->value) + " in the code, where " + document +
               "'s default is " + std::to_string(wanted.initialValue());
    }
    if (start->choices > 0 && static_cast<std::size_t>(start->choices) != wanted.choices.size()) {
        return "the code counts " + std::to_string(start->choices) + " choices of \"" + wanted.name + "\", where " +
               document + " lists " + std::to_string(wanted.choices.size());
    }
    return {};
}

// Empty when the plugin's code registers the document's pins, else the first difference.
std::string differenceIn(const PluginDescription& plugin, const std::string& document) {
    void* object = nullptr;
    if (factoryInstance().createInstance2(utf16Of(plugin.id).c_str(), 0, &object) != 0 || object == nullptr) {
        return "plugin \"" + plugin.id + "\" of " + document + " is not registered by the module's code";
    }
    auto* view = static_cast<gmpi::IMpPlugin*>(object);
    auto* code = dynamic_cast<MpPluginBase*>(view);
    std::string difference;
    if (code == nullptr) {
        difference = "plugin \"" + plugin.id + "\" is not built on MpPluginBase: its pins cannot be read";
    }
    for (std::size_t i = 0; code != nullptr && difference.empty(); ++i) {
        const MpPinBase* pin = code->findPin(static_cast<std::int32_t>(i));
        if (i >= plugin.pins.size() && pin == nullptr) {
            break;
        }
        const std::string where = "plugin \"" + plugin.id + "\", pin " + std::to_string(i);
        const auto documented = [&] {
            const PinDescription& wanted = plugin.pins[i];
            return where + ": " + document + " has \"" + wanted.name + "\", " +
                   shown(wanted.datatype, wanted.direction) + ", where ";
        };
        if (pin == nullptr) {
            difference = documented() + "the code registers none";
        } else if (i >= plugin.pins.size()) {
            difference = where + ": the code registers " + shown(pin->datatype(), pin->direction()) + ", which " +
                         document + " does not have";
        } else if (pin->datatype() != plugin.pins[i].datatype || pin->direction() != plugin.pins[i].direction) {
            difference = documented() + "the code registers " + shown(pin->datatype(), pin->direction()) +
                         " (registered out of order?)";
        } else if (const std::string start = startDifference(*pin, plugin.pins[i], document); !start.empty()) {
            difference = where + ": " + start;
        }
    }
    view->release();
    return difference;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << (argc > 0 ? argv[0] : "pin_check") << " DOCUMENT.xml\n";
        return 2;
    }
    const std::string document = std::filesystem::path(argv[1]).filename().string();
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::cerr << argv[1] << ": cannot be read\n";
        return 2;
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    try {
        std::size_t pins = 0;
        const std::vector<PluginDescription> plugins = parseDescription(bytes);
        for (const PluginDescription& plugin : plugins) {
            if (const std::string difference = differenceIn(plugin, document); !difference.empty()) {
                std::cerr << difference << "\n";
                return 1;
            }
            pins += plugin.pins.size();
        }
        std::cout << document << ": " << plugins.size() << " plugins, " << pins
                  << " pins, each registered as documented\n";
        return 0;
    } catch (const HostError& error) {
        std::cerr << document << ": " << error.what() << "\n";
        return 2;
    }
}
