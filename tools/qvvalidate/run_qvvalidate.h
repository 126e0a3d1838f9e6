#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/qvvalidate/runner.h"

// The whole program: arguments (without the program's name) to exit status,
// the report on out, problems on err. Each test's child is started by
// `start` (a test's stand-in, or runChild).
int runQvvalidate(const std::vector<std::string>& args, std::FILE* out, std::FILE* err,
                  const ChildStarter& start = runChild);
