#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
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
    // Names must differ within a case, since the test looks answers up by name.
    std::vector<std::pair<const char*, Answer>> checks; // in order
    Verdict realtimeVerdict;
    std::string realtimeDetail;
    // Stays empty when realtime.processing reports its own result rather than another check's
    // offence.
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
        // The null last field is harmless here because the run callback below uses nothing but the
        // name.
        checks.push_back({name, "", {}, nullptr});
        answers[name] = answer;
    }
    // Pointers are taken in a second pass, once the vector is full: a push_back that reallocates
    // would leave earlier ones dangling.
    std::vector<const Check*> order;
    for (const Check& check : checks) {
        order.push_back(&check);
    }
    for (const int jobs : {1, 3}) {
        std::vector<TestResult> reported;
        runSchedule(
            order, jobs,
            [&](const Check& check) {
                // at() only reads, so several jobs can look up answers at once; operator[] could
                // insert and would need a lock.
                const Answer& answer = answers.at(std::string(check.name));
                TestResult result{std::string(check.name), answer.verdict, "its own line", 0};
                result.offence = answer.offence;
                return result;
            },
            [&](const TestResult& result) { reported.push_back(result); });
        // The loop below judges only results that arrived, so without this count a lost
        // realtime.processing would go unnoticed.
        ASSERT_EQ(reported.size(), checks.size());
        for (const TestResult& result : reported) {
            if (result.name == "realtime.processing") {
                EXPECT_EQ(result.verdict, c.realtimeVerdict) << c.what;
                EXPECT_EQ(result.detail, c.realtimeDetail) << c.what;
                EXPECT_EQ(result.foundBy, c.foundBy) << c.what;
            } else {
                // An offence leaves the verdict of the check that met it alone:
                // processing.blocks-2 still passes although its printf() fails
                // realtime.processing.
                EXPECT_EQ(result.verdict, answers.at(result.name).verdict) << c.what;
            }
        }
    }
}

const Answer passes{Verdict::Pass, ""};
const Answer failsOwn{Verdict::Fail, ""};

// In the second case two earlier checks met offences. The first in order wins, so
// realtime.processing turns from Pass to Fail with the printf() text and names
// processing.blocks-2, and the malloc(8) of notes.ended is not mentioned. In the third,
// realtime.processing already fails by itself, so its own line stays and foundBy is empty.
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

constexpr CheckTraits readsFile{};
constexpr CheckTraits creates{.createsPlugins = true};
// Creates plugins as well, so a failed document.creatable skips it too, as cost.standard shows
// below.
constexpr CheckTraits timed{.timed = true, .createsPlugins = true};
constexpr CheckTraits threaded{.createsPlugins = true, .needsThreads = true};

// The pointers refer into the caller's vector, which must outlive them and not be resized; a
// temporary argument would leave them dangling.
std::vector<const Check*> pointersTo(const std::vector<Check>& checks) {
    std::vector<const Check*> order;
    for (const Check& check : checks) {
        order.push_back(&check);
    }
    return order;
}

// A failed document.creatable skips what the table says creates plugins, a
// family the schedule has never heard of included, and nothing else.
TEST(CheckScheduleTest, FailedCreationSkipsWhatTheTableSaysCreatesPlugins) {
    const std::vector<Check> checks{{"document.plugins", "", readsFile, nullptr},
                                    {"document.creatable", "", readsFile, nullptr},
                                    {"echo.delays", "", creates, nullptr},
                                    {"lifecycle.fresh-family-reads-only", "", readsFile, nullptr},
                                    {"cost.standard", "", timed, nullptr}};
    for (const int jobs : {1, 3}) {
        std::map<std::string, Verdict> reported;
        runSchedule(
            pointersTo(checks), jobs,
            [](const Check& check) {
                // This would answer Pass for echo.delays and cost.standard, so a Skip in the
                // report can only come from runSchedule.
                const Verdict verdict = check.name == "document.creatable" ? Verdict::Fail : Verdict::Pass;
                return TestResult{std::string(check.name), verdict, "ran", 0};
            },
            [&](const TestResult& result) { reported[result.name] = result.verdict; });
        // Skipped checks are still reported, each with a Skip verdict, rather than left out.
        const std::map<std::string, Verdict> expected{{"document.plugins", Verdict::Pass},
                                                      {"document.creatable", Verdict::Fail},
                                                      {"echo.delays", Verdict::Skip},
                                                      {"lifecycle.fresh-family-reads-only", Verdict::Pass},
                                                      {"cost.standard", Verdict::Skip}};
        EXPECT_EQ(reported, expected) << jobs << " jobs";
    }
}

// A timed check and one whose threads must run side by side never run
// beside another check, whatever their names; the others share the jobs.
TEST(CheckScheduleTest, TimedAndThreadedChecksRunAlone) {
    // Both checks that must run alone have ordinary ones before and after them, so an overlap on
    // either side would show.
    const std::vector<Check> checks{{"a.one", "", creates, nullptr},      {"a.two", "", creates, nullptr},
                                    {"b.threads", "", threaded, nullptr}, {"a.three", "", creates, nullptr},
                                    {"b.time", "", timed, nullptr},       {"a.four", "", creates, nullptr}};
    std::mutex mutex;
    std::vector<std::string> running;
    std::map<std::string, std::vector<std::string>> beside; // what ran at the same time as each
    const auto run = [&](const Check& check) {
        const std::string name(check.name);
        {
            // Looking at running and joining it happen under one lock, so of two overlapping
            // checks the later one always sees the earlier. It then records the pair under both
            // names.
            const std::lock_guard<std::mutex> lock(mutex);
            for (const std::string& other : running) {
                beside[name].push_back(other);
                beside[other].push_back(name);
            }
            running.push_back(name);
        }
        // Long enough that the other jobs start theirs meanwhile; the verdict
        // below holds however the threads are scheduled.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        {
            const std::lock_guard<std::mutex> lock(mutex);
            // find always succeeds, as this same call added the name and names are unique; erasing
            // end() would be undefined.
            running.erase(std::find(running.begin(), running.end(), name));
        }
        return TestResult{name, Verdict::Pass, "ran", 0};
    };
    std::vector<std::string> order;
    runSchedule(pointersTo(checks), 3, run, [&](const TestResult& result) { order.push_back(result.name); });
    // Reports come in table order, even if a.two finishes before a.one.
    EXPECT_EQ(order, (std::vector<std::string>{"a.one", "a.two", "b.threads", "a.three", "b.time", "a.four"}));
    // A check that met no other has no entry, and operator[] then yields an empty list. Reading
    // without the mutex relies on runSchedule returning only after its checks have finished.
    EXPECT_TRUE(beside["b.threads"].empty());
    EXPECT_TRUE(beside["b.time"].empty());
}

} // namespace
