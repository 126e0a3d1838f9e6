#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

// What a program makes of the arguments the option library could not place.
struct CommandLineWords {
    std::string version; // the text of --version, without its line end
    // An argument left over that is no option (an option it does not know is
    // named by parseCommandLine itself).
    std::function<std::string()> extraArgument;
    // A required argument or command missing; empty: the library's words.
    std::function<std::string(const CLI::RequiredError&)> missing;
    // The command whose options an unknown option is looked up in; empty:
    // the program's own.
    std::function<const CLI::App*()> parsedCommand;
};

// Parses the arguments (without the program's name) into the app's
// options. Answers the text to print instead of running, for --help and
// --version; nothing when the arguments parsed. Throws UsageError in our
// words for anything the library refuses.
std::optional<std::string> parseCommandLine(CLI::App& app, const std::vector<std::string>& args,
                                            const CommandLineWords& words);

// Runs a program's body with its one error line on err ("name: what"):
// UsageError gives exitUsage, any other exception exitFailure; else the
// body's own status.
int runProgram(const char* name, std::FILE* err, const std::function<int()>& body);
