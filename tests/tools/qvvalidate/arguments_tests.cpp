/*
 * Checks how qvvalidate turns its command line into a ValidateInvocation, and which checks the
 * include and exclude patterns leave. A table pairs argument lists with either the command they
 * select or the exact text of the UsageError they raise. Separate tests then follow option values
 * into the invocation's settings, and run pickedChecks on settings filled by hand.
 */
#include <gtest/gtest.h>

#include "tools/qvvalidate/validate_arguments.h"

namespace {

using Command = ValidateInvocation::Command;

// The command is compared only when error is empty; rows that expect an error put Validate there
// as a filler.
struct ArgumentsCase {
    std::vector<std::string> args;
    Command command;
    std::string error; // the usage error's text, when there is one
};

void PrintTo(const ArgumentsCase& c, std::ostream* os) {
    for (const std::string& arg : c.args) {
        *os << arg << ' ';
    }
}

class ValidateArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(ValidateArgumentsTest, ParsesOrSaysWhy) {
    const ArgumentsCase& c = GetParam();
    if (!c.error.empty()) {
        try {
            parseValidateArguments(c.args);
            // Reached only when nothing was thrown. An exception of another type is not caught
            // here and fails the test through GoogleTest.
            FAIL() << "accepted";
        } catch (const UsageError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        return;
    }
    EXPECT_EQ(parseValidateArguments(c.args).command, c.command);
}

// The largest seed is 2^64 - 1, so the row ending in 616 is one too many and must be refused, not
// wrapped to 0. Two modules alone are accepted, while the same two with --trace are refused.
INSTANTIATE_TEST_SUITE_P(
    Table, ValidateArgumentsTest,
    ::testing::Values(
        ArgumentsCase{{"m.qvp"}, Command::Validate, ""}, ArgumentsCase{{"--list"}, Command::List, ""},
        ArgumentsCase{{"--trace", "t.txt", "m.qvp"}, Command::Trace, ""},
        ArgumentsCase{{"--compare", "a", "b"}, Command::Compare, ""}, ArgumentsCase{{"--version"}, Command::Print, ""},
        ArgumentsCase{{"-h"}, Command::Print, ""},
        ArgumentsCase{{}, Command::Validate, "a module file is needed (qvvalidate --help tells more)"},
        ArgumentsCase{{"--compare", "a"}, Command::Validate, "--compare needs 2 values"},
        ArgumentsCase{
            {"--compare", "a", "b", "m.qvp"}, Command::Validate, "--compare takes two trace files and no module"},
        ArgumentsCase{
            {"--list", "--trace", "t", "m"}, Command::Validate, "--list, --trace and --compare each stand alone"},
        ArgumentsCase{{"--include", "(", "m.qvp"}, Command::Validate, "--include \"(\" is no regular expression"},
        ArgumentsCase{
            {"--sessions", "0", "m.qvp"}, Command::Validate, "--sessions is a whole number from 1 to 10000, not \"0\""},
        ArgumentsCase{{"--seed", "x", "m.qvp"},
                      Command::Validate,
                      "--seed takes a whole number from 0 to 18446744073709551615, not \"x\""},
        // The option library alone would take these as 2^64 - 1.
        ArgumentsCase{{"--seed", "-1", "m.qvp"},
                      Command::Validate,
                      "--seed takes a whole number from 0 to 18446744073709551615, not \"-1\""},
        ArgumentsCase{{"--seed", "18446744073709551616", "m.qvp"},
                      Command::Validate,
                      "--seed takes a whole number from 0 to 18446744073709551615, not \"18446744073709551616\""},
        ArgumentsCase{{"--frobnicate", "m.qvp"}, Command::Validate, "unknown option \"--frobnicate\""},
        ArgumentsCase{{"a.qvp", "b.qvp"}, Command::Validate, ""},
        ArgumentsCase{{"--trace", "t", "a.qvp", "b.qvp"}, Command::Validate, "--trace takes one module file at a time"},
        ArgumentsCase{
            {"--timeout", "0", "m.qvp"}, Command::Validate, "--timeout is a number of seconds above 0, not \"0\""}));

// The table's tests are registered under the Table/ prefix, so these plain tests can use the same
// suite name without mixing two fixture classes.
TEST(ValidateArgumentsTest, KeepsTheSettings) {
    const ValidateInvocation invocation = parseValidateArguments(
        {"--seed", "7", "--sessions", "3", "--timeout", "2.5", "--include", "^file\\.", "--include", "notes",
         "--exclude", "debug", "--only-failed", "--json", "--in-process", "m.qvp"});
    EXPECT_EQ(invocation.seed, 7u);
    EXPECT_EQ(invocation.runner.validation.sessions, 3);
    // 2.5 has an exact binary form, so plain equality holds here; a value such as 0.1 would depend
    // on how it was parsed.
    EXPECT_EQ(invocation.runner.timeLimit, 2.5);
    EXPECT_EQ(invocation.runner.include, (std::vector<std::string>{"^file\\.", "notes"}));
    EXPECT_EQ(invocation.runner.exclude, std::vector<std::string>{"debug"});
    EXPECT_TRUE(invocation.onlyFailed && invocation.json && invocation.runner.inProcess);
    EXPECT_EQ(invocation.runner.validation.modulePath, "m.qvp");
    // An absent seed stays empty, which keeps it apart from a given --seed 0.
    EXPECT_FALSE(parseValidateArguments({"m.qvp"}).seed.has_value());
    // X is taken as the value of --plugin and must not land among the modules on either side of
    // it.
    EXPECT_EQ(parseValidateArguments({"a.qvp", "--plugin", "X", "b.qvp"}).modules,
              (std::vector<std::string>{"a.qvp", "b.qvp"}));
    EXPECT_EQ(parseValidateArguments({"a.qvp", "--plugin", "X"}).runner.validation.plugin, "X");
}

TEST(ValidateArgumentsTest, PicksTestsByName) {
    RunnerSettings settings;
    settings.include = {"^file\\."};
    settings.exclude = {"debug", "time$"};
    std::vector<std::string> names;
    for (const Check* check : pickedChecks(settings)) {
        names.emplace_back(check->name);
    }
    // The names come in the order pickedChecks returns them, which is not alphabetical. The
    // include pattern covers just the start of each name, so patterns need not match the whole. A
    // new check named file.something belongs in this list unless an exclude pattern drops it.
    EXPECT_EQ(names, (std::vector<std::string>{"file.loads", "file.exports", "file.imports", "file.document"}));
}

} // namespace
