/*
 * Checks, from a table of signatures, the beats at which barStarts begins bars, counted in quarter
 * notes.
 */
#include "song/time_signature.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

struct BarCase {
    const char* name;
    std::vector<TimeSignature> signatures;
    // The list ends with the first bar start at or after this beat: 8 gives 8 itself, 8.5 gives
    // 12.
    double until;
    std::vector<double> starts;
};

class BarStartsTest : public ::testing::TestWithParam<BarCase> {};

TEST_P(BarStartsTest, BarsBeginWhereTheSignaturesPutThem) {
    EXPECT_EQ(barStarts(GetParam().signatures, GetParam().until), GetParam().starts);
}

// A bar lasts numerator * 4 / denominator beats: 6/8 is 3 and 2/2 is 4, so the change at 6 leads
// to 10 and 14.
INSTANTIATE_TEST_SUITE_P(Signatures, BarStartsTest,
                         ::testing::Values(BarCase{"CommonTime", {{0, 4, 4}}, 8, {0, 4, 8}},
                                           BarCase{"UntilInsideABar", {{0, 4, 4}}, 8.5, {0, 4, 8, 12}},
                                           BarCase{"EighthNotes", {{0, 6, 8}}, 5, {0, 3, 6}},
                                           BarCase{"Change", {{0, 3, 4}, {6, 2, 2}}, 12, {0, 3, 6, 10, 14}},
                                           // A signature inside a bar starts a bar of its own there.
                                           BarCase{"ChangeInsideABar", {{0, 4, 4}, {5, 4, 4}}, 9, {0, 4, 5, 9}}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
