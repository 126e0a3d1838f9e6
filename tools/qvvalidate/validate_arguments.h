#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/common/usage_error.h"
#include "tools/qvvalidate/runner.h"

struct ValidateInvocation {
    enum class Command { Validate, List, Trace, Compare, Print, Child };
    Command command = Command::Validate;
    RunnerSettings runner;             // module, sessions, picks, time limit
    std::vector<std::string> modules;  // Validate: every file given, in order
    std::optional<std::uint64_t> seed; // none: a fresh one, printed
    bool json = false;
    bool onlyFailed = false;
    bool strict = false;   // warnings fail the run too
    std::string junitFile; // also the results as JUnit XML, there
    std::string traceFile;
    std::string compareA, compareB;
    std::string text; // Print: help or version
    std::string childCheck, resultFile;
};

// qvvalidate's arguments, without the program's name. Throws UsageError.
ValidateInvocation parseValidateArguments(const std::vector<std::string>& args);
