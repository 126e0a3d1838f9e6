/*
 * Expands a lane typed as one string into the PIN=VALUE texts that set it on a plugin. laneSets
 * first has laneSteps check the length and translate each character, then checks the plugin's
 * pins, and only then builds the texts, so a bad lane is reported before an unsuitable plugin.
 */
#include "tools/qvhost/lane_string.h"

#include <algorithm>
#include <array>
#include <utility>

#include "tools/common/lower_case.h"
#include "tools/common/usage_error.h"

namespace {

constexpr std::size_t longestLane = 16;

// Characters match exactly, so X or a is refused although x and A are steps. The labels go
// unchanged into the texts laneSets builds.
constexpr std::array<std::pair<char, const char*>, 8> stepOf = {{{'x', "On"},
                                                                 {'.', "Rest"},
                                                                 {'-', "Tie"},
                                                                 {'A', "Accent"},
                                                                 {'2', "Ratchet 2"},
                                                                 {'3', "Ratchet 3"},
                                                                 {'4', "Ratchet 4"},
                                                                 {'?', "Maybe"}}};

// Pin names match in any case; outputs and MIDI inputs do not count, since a lane needs pins that
// take a value.
bool hasInput(const PluginDescription& plugin, const std::string& name) {
    return std::any_of(plugin.pins.begin(), plugin.pins.end(), [&](const PinDescription& pin) {
        return pin.direction == PinDirection::In && pin.datatype != PinDatatype::Midi &&
               lowerCase(pin.name) == lowerCase(name);
    });
}

} // namespace

std::vector<std::string> laneSteps(const std::string& lane) {
    if (lane.empty() || lane.size() > longestLane) {
        throw UsageError("--lane " + lane + ": a lane is 1 to 16 steps, a character each; this one has " +
                         std::to_string(lane.size()));
    }
    std::vector<std::string> steps;
    for (std::size_t place = 0; place < lane.size(); ++place) {
        const auto step =
            std::find_if(stepOf.begin(), stepOf.end(), [&](const auto& entry) { return entry.first == lane[place]; });
        if (step == stepOf.end()) {
            throw UsageError("--lane " + lane + ": '" + std::string(1, lane[place]) + "' at step " +
                             std::to_string(place + 1) +
                             " is no step; a step is x (On), . (Rest), - (Tie), A (Accent), 2, 3 or 4 (Ratchet) "
                             "or ? (Maybe)");
        }
        steps.emplace_back(step->second);
    }
    return steps;
}

std::vector<std::string> laneSets(const std::string& lane, const PluginDescription& plugin) {
    const std::vector<std::string> steps = laneSteps(lane);
    // The pin looked up follows the lane's length: five characters need Step 5, so a plugin with
    // fewer than 16 steps still takes a lane that fits it.
    if (!hasInput(plugin, "Steps") || !hasInput(plugin, "Step " + std::to_string(steps.size()))) {
        throw UsageError("--lane: plugin \"" + plugin.id + "\" has no Steps and Step 1 to Step " +
                         std::to_string(steps.size()) + " pins to take a lane");
    }
    // For the lane x.- the result is Steps=3, Step 1=On, Step 2=Rest, Step 3=Tie; steps past the
    // lane's end get no text.
    std::vector<std::string> sets = {"Steps=" + std::to_string(steps.size())};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        sets.push_back("Step " + std::to_string(i + 1) + "=" + steps[i]);
    }
    return sets;
}
