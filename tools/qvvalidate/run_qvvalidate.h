#pragma once

#include <cstdio>
#include <string>
#include <vector>

// The whole program: arguments (without the program's name) to exit status,
// the report on out, problems on err.
int runQvvalidate(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);
