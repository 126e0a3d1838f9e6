// --lane: the rhythm lane typed as one string.
#include "tools/qvhost/lane_string.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/module_file.h"
#include "tools/common/usage_error.h"

namespace {

TEST(LaneStringTest, EachCharacterIsAStep) {
    // The string holds each of the eight characters a lane can use, once. A digit becomes the
    // ratchet's count, so 2, 3 and 4 give three different steps.
    EXPECT_EQ(laneSteps("x.-A234?"), (std::vector<std::string>{"On", "Rest", "Tie", "Accent", "Ratchet 2", "Ratchet 3",
                                                               "Ratchet 4", "Maybe"}));
    // Sixteen steps is the longest lane taken; the case Seventeen below goes one past it.
    EXPECT_EQ(laneSteps(std::string(16, 'x')).size(), 16u);
}

struct BadLane {
    const char* name;
    std::string lane;
    std::string error;
};

class BadLaneTest : public ::testing::TestWithParam<BadLane> {};

// The call has to throw a UsageError. Returning normally is reported as "taken", and an exception
// of another type is not caught here, so GoogleTest fails the test with it.
TEST_P(BadLaneTest, NamesTheCharacterAndItsPlace) {
    try {
        laneSteps(GetParam().lane);
        ADD_FAILURE() << "taken";
    } catch (const UsageError& error) {
        EXPECT_EQ(std::string(error.what()), GetParam().error);
    }
}

// Places are counted from one: in x.o- the o has index 2 and is reported as step 3.
INSTANTIATE_TEST_SUITE_P(
    Lanes, BadLaneTest,
    ::testing::Values(BadLane{"UnknownCharacter", "x.o-",
                              "--lane x.o-: 'o' at step 3 is no step; a step is x (On), . (Rest), - (Tie), A (Accent), "
                              "2, 3 or 4 (Ratchet) or ? (Maybe)"},
                      BadLane{"LowerCaseAccent", "a",
                              "--lane a: 'a' at step 1 is no step; a step is x (On), . (Rest), "
                              "- (Tie), A (Accent), 2, 3 or 4 (Ratchet) or ? (Maybe)"},
                      BadLane{"Empty", "", "--lane : a lane is 1 to 16 steps, a character each; this one has 0"},
                      BadLane{"Seventeen", std::string(17, 'x'),
                              "--lane xxxxxxxxxxxxxxxxx: a lane is 1 to 16 steps, a character each; this one has 17"}),
    [](const ::testing::TestParamInfo<BadLane>& info) { return info.param.name; });

TEST(LaneStringTest, SetsStepsThenEachStep) {
    const ModuleFile module(PATTERN_ARPEGGIATOR_MODULE_PATH);
    // Three characters give four settings: the number of steps first, then one for each step,
    // numbered from one.
    EXPECT_EQ(laneSets("x-3", module.plugins().front()),
              (std::vector<std::string>{"Steps=3", "Step 1=On", "Step 2=Tie", "Step 3=Ratchet 3"}));
}

TEST(LaneStringTest, APluginWithoutALaneSaysSo) {
    const ModuleFile module(ARPEGGIATOR_MODULE_PATH);
    try {
        // The lane has two steps, and the message names the pins from Step 1 to Step 2.
        laneSets("x.", module.plugins().front());
        ADD_FAILURE() << "taken";
    } catch (const UsageError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "--lane: plugin \"QV Arpeggiator\" has no Steps and Step 1 to Step 2 pins to take a lane");
    }
}

} // namespace
