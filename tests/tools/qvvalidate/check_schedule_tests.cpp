#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tools/qvvalidate/check_schedule.h"

namespace {

// What each check answers in a stand-in run: its verdict, and the real-time
// offence its sessions met.
struct Answer {
    Verdict verdict;
    std::string offence;
};

struct FoldCase {
    const char* what;
    std::vector<std::pair<const char*, Answer>> checks; // in order
    Verdict realtimeVerdict;
    std::string realtimeDetail;
    std::string foundBy;
};

class OffenceFoldTest : public ::testing::TestWithParam<FoldCase> {};

// realtime.processing answers for the blocks that the checks before it
// played, and keeps a finding of its own.
TEST_P(OffenceFoldTest, RealtimeReportsWhatTheChecksBeforeItMet) {
    const FoldCase& c = GetParam();
    std::vector<Check> checks;
    std::map<std::string, Answer> answers;
    for (const auto& [name, answer] : c.checks) {
        checks.push_back({name, "", nullptr});
        answers[name] = answer;
    }
    std::vector<const Check*> order;
    for (const Check& check : checks) {
        order.push_back(&check);
    }
    for (const int jobs : {1, 3}) {
        std::vector<TestResult> reported;
        runSchedule(
            order, jobs,
            [&](const Check& check) {
                const Answer& answer = answers.at(std::string(check.name));
                TestResult result{std::string(check.name), answer.verdict, "its own line", 0};
                result.offence = answer.offence;
                return result;
            },
            [&](const TestResult& result) { reported.push_back(result); });
        ASSERT_EQ(reported.size(), checks.size());
        for (const TestResult& result : reported) {
            if (result.name == "realtime.processing") {
                EXPECT_EQ(result.verdict, c.realtimeVerdict) << c.what;
                EXPECT_EQ(result.detail, c.realtimeDetail) << c.what;
                EXPECT_EQ(result.foundBy, c.foundBy) << c.what;
            } else {
                EXPECT_EQ(result.verdict, answers.at(result.name).verdict) << c.what;
            }
        }
    }
}

const Answer passes{Verdict::Pass, ""};
const Answer failsOwn{Verdict::Fail, ""};

INSTANTIATE_TEST_SUITE_P(
    Cases, OffenceFoldTest,
    ::testing::Values(
        FoldCase{"nothing met",
                 {{"notes.ended", passes}, {"realtime.processing", passes}},
                 Verdict::Pass,
                 "its own line",
                 ""},
        FoldCase{"the first of two checks' offences",
                 {{"processing.blocks-2", {Verdict::Pass, "block 4999: printf() in processBlock"}},
                  {"notes.ended", {Verdict::Fail, "malloc(8) in processBlock"}},
                  {"realtime.processing", passes}},
                 Verdict::Fail,
                 "block 4999: printf() in processBlock, as processing.blocks-2 played it",
                 "processing.blocks-2"},
        FoldCase{"its own finding kept",
                 {{"notes.ended", {Verdict::Pass, "malloc(8) in processBlock"}}, {"realtime.processing", failsOwn}},
                 Verdict::Fail,
                 "its own line",
                 ""},
        FoldCase{"a check after it is not folded in",
                 {{"realtime.processing", passes}, {"cost.standard", {Verdict::Pass, "malloc(8) in processBlock"}}},
                 Verdict::Pass,
                 "its own line",
                 ""}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

} // namespace
