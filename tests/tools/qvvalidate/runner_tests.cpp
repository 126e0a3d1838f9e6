#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/test_directory.h"
#include "tools/qvvalidate/runner.h"

namespace {

// The first bytes of a module of the other system than this build's.
std::string otherSystemsModule() {
#if defined(_WIN32)
    return std::string("\x7F"
                       "ELF\x02\x01\x01",
                       7) +
           std::string(57, '\0');
#else
    std::string dll(0x200, '\0');
    dll[0] = 'M';
    dll[1] = 'Z';
    dll[0x3C] = '\x80';
    dll.replace(0x80, 4, std::string("PE\0\0", 4));
    dll[0x84] = '\x64';
    dll[0x85] = '\x86';
    dll[0x80 + 23] = '\x20'; // a DLL
    return dll;
#endif
}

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
