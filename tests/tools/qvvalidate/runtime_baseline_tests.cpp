/*
 * Checks how a baseline of symbol versions, one per family, is parsed, described and compared with
 * a version a binary needs. The table cases run against the standard baseline, the last test
 * against a parsed one.
 */
#include "tools/qvvalidate/checks/runtime_baseline.h"

#include <gtest/gtest.h>

#include "tools/common/usage_error.h"

namespace {

struct NeedCase {
    const char* needed;
    bool newer; // than the standard baseline
};

class RuntimeBaselineTest : public ::testing::TestWithParam<NeedCase> {};

// Compared as text, 3.4.9 would sort after 3.4.30; as numbers 9 is below 30. 3.5 is newer because
// its second number already decides.
TEST_P(RuntimeBaselineTest, VersionsCompareNumberByNumber) {
    EXPECT_EQ(RuntimeBaseline::standard().exceededBy(GetParam().needed), GetParam().newer) << GetParam().needed;
}

// A name with no number after its family, or of a family the baseline lacks, does not exceed it.
INSTANTIATE_TEST_SUITE_P(Needs, RuntimeBaselineTest,
                         ::testing::Values(NeedCase{"GLIBCXX_3.4.31", true}, NeedCase{"GLIBCXX_3.4.30", false},
                                           NeedCase{"GLIBCXX_3.4.9", false}, NeedCase{"GLIBCXX_3.5", true},
                                           NeedCase{"GLIBC_2.4", false}, NeedCase{"GLIBC_2.38", true},
                                           NeedCase{"CXXABI_1.3.14", true}, NeedCase{"GCC_3.0", false},
                                           NeedCase{"GCC_13.0.0", true}, NeedCase{"GLIBC_PRIVATE", false},
                                           NeedCase{"OTHER_9.9", false}));

TEST(RuntimeBaselineTest, AGivenVersionReplacesItsFamilysAndAddsANewOne) {
    const RuntimeBaseline baseline = RuntimeBaseline::parse("GLIBCXX_3.4.20,ZLIB_1.2.9");
    EXPECT_EQ(baseline.describe(), "GLIBC_2.36, GLIBCXX_3.4.20, CXXABI_1.3.13, GCC_12.0.0, ZLIB_1.2.9");
    EXPECT_TRUE(baseline.exceededBy("GLIBCXX_3.4.21"));
    EXPECT_TRUE(baseline.exceededBy("ZLIB_1.2.10"));
    // The trailing comma counts as an empty entry, so it is refused too.
    for (const char* bad : {"", "GLIBCXX", "GLIBCXX_", "_3.4", "GLIBCXX_3.x", "GLIBC_2.31,"}) {
        EXPECT_THROW(RuntimeBaseline::parse(bad), UsageError) << bad;
    }
}

} // namespace
