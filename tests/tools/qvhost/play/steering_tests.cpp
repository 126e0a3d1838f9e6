// --cc by name, resolved against each module's document.
#include "tools/qvhost/play/steering.h"

#include <gtest/gtest.h>

#include "host/module_file.h"
#include "tools/common/usage_error.h"
#include "tools/qvhost/plugin_pins.h"

namespace {

// Both results of one resolveSteering call: the Steering it fills in place and the pins it
// returns.
struct Resolved {
    Steering steering;
    std::vector<SteeredPin> pins;
};

Resolved resolve(const char* module, std::vector<std::pair<std::string, int>> named) {
    const ModuleFile file(module);
    // Looks only at the module's first plugin; front() needs the list not to be empty.
    const PluginDescription& plugin = file.plugins().front();
    const PluginPins pins(plugin);
    Resolved resolved;
    // Must come before resolveSteering, which reads these name and controller pairs from the same
    // object it writes to.
    resolved.steering.named = std::move(named);
    resolved.pins = resolveSteering(resolved.steering, plugin, pins.mode, pins.octave);
    return resolved;
}

TEST(SteeringTest, TheArpeggiatorsWordsKeepTheirMeaning) {
    const Resolved r = resolve(ARPEGGIATOR_MODULE_PATH, {{"mode", 20}, {"octaves", 21}, {"latch", 24}});
    EXPECT_EQ(r.steering.mode, 20);
    EXPECT_EQ(r.steering.octaves, 21);
    EXPECT_EQ(r.steering.latch, 24);
    // Words that land in Steering's own fields yield no SteeredPin as well.
    EXPECT_TRUE(r.pins.empty());
    EXPECT_EQ(resolve(ARPEGGIATOR_MODULE_PATH, {{"OCTAVE", 21}}).steering.octaves, 21); // the pin by its name
}

TEST(SteeringTest, AnyEnumPinIsSteeredOverItsChoices) {
    const Resolved r =
        resolve(PATTERN_ARPEGGIATOR_MODULE_PATH, {{"octaves", 21}, {"latch", 24}, {"step 2", 25}, {"Clock", 26}});
    // -1 means no controller: 21 went to the plugin's own pin instead, the first entry below.
    EXPECT_EQ(r.steering.octaves, -1);
    EXPECT_EQ(r.steering.latch, -1); // the plugin's own Latch, not play's
    // Controller, pin, then the values it steers over: 21 moves pin 3 through 0 to 4. Vector
    // equality also checks the order.
    EXPECT_EQ(r.pins, (std::vector<SteeredPin>{{21, 3, {0, 1, 2, 3, 4}},
                                               {24, 27, {0, 1, 2}},
                                               {25, 9, {0, 1, 2, 3, 4, 5, 6, 7}},
                                               {26, 0, {}}})); // a bool: on past the middle
}

TEST(SteeringTest, ANameThatIsNoPinSaysWhatThePluginHas) {
    try {
        resolve(TRANSPOSER_MODULE_PATH, {{"tempo", 5}});
        // FAIL returns from the test without throwing UsageError, so the catch can't hide it.
        FAIL() << "no error";
    } catch (const UsageError& error) {
        EXPECT_STREQ(error.what(), "--cc tempo: the plugin has no input pin of that name; its pins: Semitones, "
                                   "Bypass (or rate, reset, latch)");
    }
}

} // namespace
