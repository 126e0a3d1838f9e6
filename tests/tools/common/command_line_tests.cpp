/*
 * Checks how a program's end becomes an exit status and an error line, and how its arguments
 * become text to print or a usage error. One helper runs a body under runProgram with a temporary
 * file as err and reads that file back. The other builds a small CLI11 application and sends it
 * through parseCommandLine, turning a thrown UsageError into a value that can be compared.
 */
#include "tools/common/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

#include "tools/common/exit_status.h"
#include "tools/common/usage_error.h"

namespace {

// What a program body gives: its status and the one line on err.
struct Ran {
    int status;
    std::string err;
};

Ran ran(const std::function<int()>& body) {
    std::FILE* err = std::tmpfile();
    const int status = runProgram("prog", err, body);
    // The position is at the end after the writing, and a stream open for both needs a
    // repositioning between writing and reading.
    std::rewind(err);
    char line[256] = {};
    const std::size_t read = std::fread(line, 1, sizeof line - 1, err);
    std::fclose(err);
    return {status, std::string(line, read)};
}

TEST(RunProgramTest, EachKindOfEndHasItsStatus) {
    struct Case {
        const char* name;
        std::function<int()> body;
        int status;
        std::string err;
    };
    // The last text is what the common standard libraries return from bad_alloc's what(); the C++
    // standard itself leaves the wording open.
    const Case cases[] = {
        {"success", [] { return exitSuccess; }, 0, ""},
        {"the body's own failure", [] { return exitFailure; }, 1, ""},
        {"usage", []() -> int { throw UsageError("--x needs a value"); }, 2, "prog: --x needs a value\n"},
        {"a command that failed", []() -> int { throw std::runtime_error("disk full"); }, 1, "prog: disk full\n"},
        {"anything unexpected", []() -> int { throw std::bad_alloc(); }, 1, "prog: std::bad_alloc\n"},
    };
    for (const Case& c : cases) {
        const Ran result = ran(c.body);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.err, c.err) << c.name;
    }
}

struct Parsed {
    std::optional<std::string> printed;
    std::string error; // the UsageError's line, if one was thrown
};

Parsed parse(const std::vector<std::string>& args) {
    // Built anew on each call, so no value or count of an earlier line carries over.
    CLI::App app("prog: does things", "prog");
    app.set_version_flag("-V,--version", "prog 1.0");
    std::string file;
    int count = 0;
    app.add_option("file", file, "a file");
    app.add_option("--count", count, "how many");
    CommandLineWords words;
    words.version = "prog 1.0";
    words.extraArgument = [] { return std::string("one file at a time"); };
    try {
        return {parseCommandLine(app, args, words), ""};
    } catch (const UsageError& error) {
        return {std::nullopt, error.what()};
    }
}

TEST(ParseCommandLineTest, TheLibrarysAnswersInOurWords) {
    // printed is also empty when an error was thrown, so only together with the empty error does
    // it show that the line parsed.
    EXPECT_EQ(parse({"a.qvp"}).printed, std::nullopt);
    EXPECT_EQ(parse({"a.qvp"}).error, "");
    EXPECT_EQ(parse({"--version"}).printed, "prog 1.0\n");
    // When nothing was printed, value_or gives an empty string, the search finds nothing and the
    // check fails instead of throwing.
    EXPECT_NE(parse({"--help"}).printed.value_or("").find("prog: does things"), std::string::npos);
    EXPECT_EQ(parse({"--colour=red", "a.qvp"}).error, "unknown option \"--colour\"");
    EXPECT_EQ(parse({"a.qvp", "b.qvp"}).error, "one file at a time");
    EXPECT_EQ(parse({"--count"}).error, "--count needs a value");
    EXPECT_EQ(parse({"--count", "x"}).error, "--count takes a whole number, not \"x\"");
}

} // namespace
