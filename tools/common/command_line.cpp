/*
 * Turns the option library's exceptions into one-line usage errors, and a program's exceptions
 * into an error line and an exit status. When parseCommandLine is called inside the body given to
 * runProgram, its UsageError ends up as exitUsage.
 */
#include "tools/common/command_line.h"

#include <exception>

#include "tools/common/exit_status.h"
#include "tools/common/option_errors.h"
#include "tools/common/usage_error.h"

namespace {

// The first option the command does not know, if an option it is.
std::optional<std::string> unknownOption(const CLI::App& command, const std::vector<std::string>& args) {
    // Cutting at '=' lets "--seed=5" be looked up as "--seed". A lone "-" is not taken for an
    // option.
    for (const std::string& arg : args) {
        if (arg.size() > 1 && arg[0] == '-') {
            const std::string name = arg.substr(0, arg.find('='));
            if (command.get_option_no_throw(name) == nullptr) {
                return name;
            }
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> parseCommandLine(CLI::App& app, const std::vector<std::string>& args,
                                            const CommandLineWords& words) {
    // ParseError is the base of the library's other exceptions caught here, so its handler must
    // stay last; placed first, it would turn even a request for help into a usage error.
    try {
        // The library takes the arguments last first.
        app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
    } catch (const CLI::CallForHelp&) {
        return app.help();
    } catch (const CLI::CallForVersion&) {
        return words.version + "\n";
    } catch (const CLI::ExtrasError& error) {
        const CLI::App* command = words.parsedCommand ? words.parsedCommand() : &app;
        // An unknown option is reported ahead of a stray argument, wherever the two stand.
        if (const std::optional<std::string> option = unknownOption(*command, args)) {
            throw UsageError("unknown option \"" + *option + "\"");
        }
        throw UsageError(words.extraArgument ? words.extraArgument() : std::string(error.what()));
    } catch (const CLI::RequiredError& error) {
        throw UsageError(words.missing ? words.missing(error) : std::string(error.what()));
    } catch (const CLI::ParseError& error) {
        throw UsageError(optionErrorInOurWords(error.what()));
    }
    return std::nullopt;
}

int runProgram(const char* name, std::FILE* err, const std::function<int()>& body) {
    try {
        return body();
    } catch (const UsageError& error) {
        // UsageError is itself a std::exception, so this handler has to come first to keep its own
        // status.
        std::fprintf(err, "%s: %s\n", name, error.what());
        return exitUsage;
    } catch (const std::exception& error) {
        std::fprintf(err, "%s: %s\n", name, error.what());
        return exitFailure;
    }
}
