/*
 * Checks how two snapshots of the process are compared and put into words, how new threads are
 * told from old ones, and that the live process can be read. The table-driven cases edit a copy of
 * a real snapshot, so the process itself keeps its settings. The other tests use made-up thread
 * lists, then the running process.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tools/qvvalidate/checks/process_state.h"

namespace {

struct ChangeCase {
    const char* what;
    std::function<void(ProcessState&)> change;
    // Compared whole, so wording, order and the "; " between changes all count; empty when nothing
    // changed.
    std::string said;
};

class ProcessStateTest : public ::testing::TestWithParam<ChangeCase> {};

// Each change a module may leave is said in words a module author can act on.
TEST_P(ProcessStateTest, SaysWhatChanged) {
    const ChangeCase& c = GetParam();
    const ProcessState before = ProcessState::now();
    ProcessState after = before;
    c.change(after);
    EXPECT_EQ(changes(before, after), c.said) << c.what;
}

// The masks are applied to the live state: from the usual MXCSR 0x1F80, OR 0x8040 gives 0x9FC0,
// which reads as turned on only if both bits were clear before. The expected directory is read as
// the cases are built, so it must not change before they run.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProcessStateTest,
    ::testing::Values(ChangeCase{"nothing", [](ProcessState&) {}, ""},
                      ChangeCase{"flush-to-zero and denormals-are-zero", [](ProcessState& s) { s.mxcsr |= 0x8040; },
                                 "flush-to-zero turned on; denormals-are-zero turned on"},
                      ChangeCase{"the SSE rounding mode", [](ProcessState& s) { s.mxcsr ^= 0x6000; },
                                 "the SSE rounding mode changed"},
                      ChangeCase{"x87", [](ProcessState& s) { s.x87Control ^= 0x0300; },
                                 "the x87 control word changed"},
                      ChangeCase{"locale", [](ProcessState& s) { s.locale = "C.UTF-8"; },
                                 "the locale changed from \"C\" to \"C.UTF-8\""},
                      ChangeCase{"directory and a handler",
                                 [](ProcessState& s) {
                                     s.workingDirectory = "/";
                                     // Flipping one bit makes the value differ whatever handler
                                     // was installed.
                                     s.handlers.front() ^= 1;
                                 },
                                 "the working directory changed from \"" + ProcessState::now().workingDirectory +
                                     "\" to \"/\"; the handler of SIGINT was replaced"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// Only the threads that were not there before are the module's to answer for.
TEST(ProcessStateTest, ThreadsStartedSinceAreTheNewOnes) {
    const std::vector<ThreadInfo> before{{1, "main"}, {7, "host"}};
    // "host" moves behind a new thread, so matching by position would fail; the unnamed thread
    // must still be reported.
    const std::vector<ThreadInfo> after{{1, "main"}, {9, "echo-worker"}, {7, "host"}, {12, ""}};
    const std::vector<ThreadInfo> started = startedSince(before, after);
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0].id, 9u);
    EXPECT_EQ(started[0].name, "echo-worker");
    EXPECT_EQ(started[1].id, 12u);
}

// The calling process as it is: its own thread listed, a file it opens counted.
TEST(ProcessStateTest, ThisProcessIsListedAndCounted) {
    const auto threads = threadsNow();
    ASSERT_TRUE(threads.has_value());
    EXPECT_GE(threads->size(), 1u);
    const int before = openHandles();
    // A negative count would let the later comparison pass without the file being counted.
    ASSERT_GE(before, 0);
#if defined(_WIN32)
    std::FILE* file = std::fopen("NUL", "rb");
#else
    std::FILE* file = std::fopen("/dev/null", "rb");
#endif
    ASSERT_NE(file, nullptr);
    // Counted while the file is still open.
    EXPECT_GT(openHandles(), before);
    std::fclose(file);
}

} // namespace
