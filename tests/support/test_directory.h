#pragma once

#include <algorithm>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

// A fresh directory of the running test's own: test cases run as processes
// of their own and in parallel, so the name holds the whole test name and
// the process id.
inline std::filesystem::path freshTestDirectory(const std::string& prefix) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = prefix + "-" + std::to_string(::getpid()) + "-" + test->test_suite_name() + "." + test->name();
    std::replace(name.begin(), name.end(), '/', '_');
    const std::filesystem::path directory = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    return directory;
}
