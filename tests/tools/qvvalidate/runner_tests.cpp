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

} // namespace
