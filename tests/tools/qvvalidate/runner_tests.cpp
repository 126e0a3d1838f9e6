#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/module_headers.h"
#include "tests/support/test_directory.h"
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

} // namespace
