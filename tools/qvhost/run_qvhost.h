#pragma once

#include <cstdio>
#include <string>
#include <vector>

// qvhost with these arguments (without the program's name): what it prints
// goes to out, its one error line to err. Returns the exit status: 0, 1 for
// a failure, exitUsage for what the user typed wrong.
int runQvhost(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);
