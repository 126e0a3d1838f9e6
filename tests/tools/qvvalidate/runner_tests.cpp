#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/module_headers.h"
#include "tests/support/test_directory.h"
#include "tools/qvvalidate/run_qvvalidate.h"
#include "tools/qvvalidate/runner.h"

namespace {

// Before anything is loaded: the file is named for what it is, with the
// build that checks it.
TEST(RunnerTest, OtherSystemsModuleIsSentToItsBuild) {
    const std::filesystem::path dir = freshTestDirectory("runner");
    const std::string path = (dir / "Other.qvp").string();
    std::ofstream(path, std::ios::binary) << otherSystemsModule();
    RunnerSettings settings;
    settings.validation.modulePath = path;
    settings.inProcess = true;
#if defined(_WIN32)
    EXPECT_EQ(loadProblem(settings), path + ": a Linux module (ELF): use qvvalidate, the Linux build");
#else
    EXPECT_EQ(loadProblem(settings), path + ": a Windows DLL: use qvvalidate.exe");
#endif
    settings.validation.modulePath = ECHO_MODULE_PATH; // this system's: loaded
    EXPECT_EQ(loadProblem(settings), "");
    std::filesystem::remove_all(dir);
}

// A child that cannot be started is tried again; twice, it is the
// validator's failure, never the module's.
TEST(RunnerTest, AChildThatCannotBeStartedIsTriedAgainThenTheValidatorsFailure) {
    RunnerSettings settings;
    settings.validation.modulePath = ECHO_MODULE_PATH;
    const Check& check = *pickedChecks(settings).front();
    int starts = 0;
    const ChildEnd notStarted{ChildEnd::How::NotStarted, 5, "CreateProcess failed"};
    const TestResult twice = runInChild(check, settings, [&](const auto&, const auto&, double) {
        ++starts;
        return notStarted;
    });
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(twice.ending, TestResult::Ending::NotStarted);
    EXPECT_EQ(twice.detail, "the validator could not start a child process, twice (CreateProcess failed): its own "
                            "failure, which says nothing of the module");
    // Started the second time (a crash stands in for what the child did): the module's result.
    starts = 0;
    const TestResult once = runInChild(check, settings, [&](const auto&, const auto&, double) {
        return ++starts == 1 ? notStarted : ChildEnd{ChildEnd::How::Crashed, 11, "Segmentation fault"};
    });
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(once.ending, TestResult::Ending::Crashed);
    EXPECT_EQ(once.detail, "crashed (Segmentation fault)");
}

std::string contents(std::FILE* file) {
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;) {
        text += static_cast<char>(c);
    }
    return text;
}

// A run whose children, but the one that loads the module, cannot be started:
// an ERROR line for each test, no verdict of the module, and exit status 2.
TEST(RunnerTest, ARunWhoseChildrenCannotStartEndsInTheValidatorsError) {
    const ChildStarter start = [](const std::string&, const std::vector<std::string>& arguments, double) {
        if (arguments.size() > 3 && arguments[1] == "load") {
            std::ofstream(arguments[3]) << "result PASS \n"; // what a loading child writes
            return ChildEnd{ChildEnd::How::Exited, 0, ""};
        }
        return ChildEnd{ChildEnd::How::NotStarted, 5, "CreateProcess failed"};
    };
    for (const bool json : {false, true}) {
        std::vector<std::string> args{"--seed", "1", "--include", "^file\\.(exports|document)$", ECHO_MODULE_PATH};
        if (json) {
            args.insert(args.begin(), "--json");
        }
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        const int status = runQvvalidate(args, out, err, start);
        const std::string said = contents(out);
        std::fclose(out);
        std::fclose(err);
        EXPECT_EQ(status, 2) << said;
        EXPECT_EQ(said.find("FAIL"), std::string::npos) << said;
        if (!json) {
            EXPECT_NE(said.find("ERROR file.exports the validator could not start a child process, twice "
                                "(CreateProcess failed)"),
                      std::string::npos)
                << said;
            EXPECT_NE(said.find("0 passed, 0 failed, 0 warnings, 0 skipped"), std::string::npos) << said;
        } else {
            EXPECT_NE(said.find("\"ERROR\""), std::string::npos) << said;
        }
    }
}

} // namespace
