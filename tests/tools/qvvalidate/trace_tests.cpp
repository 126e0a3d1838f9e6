/*
 * Checks that tracing a module twice with the same settings gives traces that agree, and that a
 * comparison tells a difference from traces that cannot be compared at all. Traces come either
 * from real modules through writeTrace or from short handwritten texts, and both kinds go through
 * compareTraces.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "tools/qvvalidate/trace.h"

namespace {

std::string traceOf(const std::string& module, std::uint64_t seed, int sessions) {
    std::ostringstream out;
    ValidationSettings settings;
    settings.modulePath = module;
    settings.seed = seed;
    settings.sessions = sessions;
    writeTrace(settings, out);
    return out.str();
}

// Makes new streams for each call, since comparing consumes them; a test can so compare the same
// texts twice.
TraceComparison compared(const std::string& a, const std::string& b) {
    std::istringstream x(a), y(b);
    return compareTraces(x, y);
}

TEST(TraceTest, OneModuleAgreesWithItself) {
    const std::string trace = traceOf(ECHO_MODULE_PATH, 5, 4);
    // Sessions count from 0, so 3 is the last of the four.
    EXPECT_NE(trace.find("session QV Echo\t3 deterministic"), std::string::npos);
    const TraceComparison result = compared(trace, traceOf(ECHO_MODULE_PATH, 5, 4));
    EXPECT_TRUE(result.agree) << result.report;
    EXPECT_EQ(result.report, "the traces agree: 4 sessions alike");
}

TEST(TraceTest, OutputsThatDifferPastTheirFirstBytesDiffer) {
    const std::string one = traceOf(ECHO_TAIL_1_MODULE_PATH, 5, 4);
    const std::string two = traceOf(ECHO_TAIL_2_MODULE_PATH, 5, 4);
    // A shortened line could hide the very bytes in which these two modules differ.
    EXPECT_EQ(one.find(" ..."), std::string::npos) << "a trace line cut short";
    const TraceComparison result = compared(one, two);
    EXPECT_TRUE(result.comparable);
    EXPECT_FALSE(result.agree);
    EXPECT_NE(result.report.find(" 00 00 01 00 00 00 F7, the second "), std::string::npos) << result.report;
}

TEST(TraceTest, LineEndsOfEitherSystemCompareAlike) {
    const std::string unix = "qvvalidate trace 1\nseed 1\nsessions 1\nsession P\t0 deterministic\n10 3 90 3C 40\n";
    std::string windows;
    for (const char c : unix) {
        windows += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    EXPECT_TRUE(compared(unix, windows).agree) << compared(unix, windows).report;
}

TEST(TraceTest, SaysWhereTwoTracesFirstDiffer) {
    const std::string a = "qvvalidate trace 1\nseed 1\nsessions 2\nsession P\t0 deterministic\n10 3 90 3C 40\n"
                          "session P\t1 deterministic\n5 3 90 3C 40\n70 3 80 3C 40\n";
    std::string b = a;
    // Moves only the second event of session 1, so session 0 still agrees and the report names
    // output 1, counted from 0.
    b.replace(b.rfind("70 3"), 4, "71 3");
    const TraceComparison result = compared(a, b);
    EXPECT_TRUE(result.comparable);
    EXPECT_FALSE(result.agree);
    EXPECT_EQ(result.report, "plugin \"P\" session 1, output 1: the first has 70 3 80 3C 40, the second 71 3 80 3C 40");
}

TEST(TraceTest, SkipsNonDeterministicSessionsAndRefusesOtherSettings) {
    // The events differ (10 against 11), yet one trace marking the session non-deterministic is
    // enough to skip it.
    const std::string a = "qvvalidate trace 1\nseed 1\nsessions 1\nsession P\t0 non-deterministic\n10 3 90 3C 40\n";
    const std::string b = "qvvalidate trace 1\nseed 1\nsessions 1\nsession P\t0 deterministic\n11 3 90 3C 40\n";
    EXPECT_TRUE(compared(a, b).agree);
    EXPECT_EQ(compared(a, b).report, "the traces agree: 0 sessions alike, 1 non-deterministic, skipped");
    // Another seed makes the traces incomparable, which is not the same as a disagreement.
    const std::string other = "qvvalidate trace 1\nseed 2\nsessions 1\nsession P\t0 deterministic\n";
    EXPECT_FALSE(compared(b, other).comparable);
    EXPECT_FALSE(compared(b, "not a trace\n").comparable);
    // The settings match here, but a session found in one trace only still counts against
    // agreement.
    const std::string missing = "qvvalidate trace 1\nseed 1\nsessions 1\n";
    EXPECT_FALSE(compared(b, missing).agree);
}

} // namespace
