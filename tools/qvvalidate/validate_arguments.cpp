/*
 * Turns the command line into one ValidateInvocation, or throws UsageError when the words make no
 * sense together. Options are first bound to fields of the invocation and of a short-lived
 * ModeOptions. The parser then fills them, and the code after it checks what a single option
 * cannot check alone: pattern syntax, modes that exclude each other, and how many modules a mode
 * takes. The order of those later checks matters, since print, compare and list leave early and so
 * need no module.
 */
#include "tools/qvvalidate/validate_arguments.h"

#include "tools/qvvalidate/checks/runtime_baseline.h"

#include <regex>

#include <CLI/CLI.hpp>

#include "tools/common/command_line.h"
#include "tools/common/option_checks.h"

namespace {

// Compiles each pattern only to learn whether it is valid and drops the result; the settings keep
// the text. A bad one is thus a usage error before any test starts.
void checkPatterns(const std::vector<std::string>& patterns, const char* option) {
    for (const std::string& pattern : patterns) {
        try {
            std::regex compiled(pattern);
        } catch (const std::regex_error&) {
            throw UsageError(std::string(option) + " \"" + pattern + "\" is no regular expression");
        }
    }
}

// "8192,16384": block lengths from 1 to 65536 frames. Throws UsageError.
std::vector<std::int32_t> blockSizesOf(const std::string& text) {
    std::vector<std::int32_t> sizes;
    for (std::size_t start = 0; start <= text.size();) {
        // The last item has no comma after it: find gives npos, which min brings back to the
        // text's end, and start then passes that end and stops the loop. For "8192,16384" the
        // items are cut at 4 and 10, and start goes 0, 5, 11.
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, comma - start);
        // Six digits at most, so that stoi can neither throw nor overflow: 999999 still fits an
        // int and falls to the range test. Signs, blanks and empty items become 0 and fail the
        // same test. Since the loop runs while start equals the size, "8192," gives an empty last
        // item and is refused, as is an empty text.
        const bool digits =
            !item.empty() && item.size() <= 6 && item.find_first_not_of("0123456789") == std::string::npos;
        const int size = digits ? std::stoi(item) : 0;
        if (size < 1 || size > 65536) {
            throw UsageError("--block-sizes takes block lengths from 1 to 65536 frames, such as 8192,16384, not \"" +
                             text + "\"");
        }
        sizes.push_back(size);
        start = comma + 1;
    }
    return sizes;
}

// The options that pick what the program does, beside the settings they fill.
struct ModeOptions {
    // The plain values are written by the parser. The Option pointers belong to the CLI::App and
    // are valid only while it lives; their count() tells whether an option was given at all, which
    // a value equal to its default could not tell.
    bool listed = false;
    std::uint64_t seedValue = 0;
    std::vector<std::string> compared;
    CLI::Option* list = nullptr;
    CLI::Option* seed = nullptr;
    CLI::Option* trace = nullptr;
    CLI::Option* compare = nullptr;
    CLI::Option* child = nullptr;
};

// What the checks play and how they run: the baseline, the sessions, time
// limits, block lengths, the soak, the jobs.
void addRunOptions(CLI::App& app, RunnerSettings& runner) {
    app.add_option("--baseline", runner.validation.baseline,
                   "the runtimes a Linux file may need, as symbol versions (default GLIBC_2.36,GLIBCXX_3.4.30,"
                   "CXXABI_1.3.13,GCC_12.0.0, Debian 12's); each given replaces its family's")
        ->type_name("VERSIONS")
        ->check(CLI::Validator(
            [](const std::string& text) {
                // Parsed here only for its exception. To CLI11 an empty string means the text is
                // accepted, and any other is the error to show.
                try {
                    RuntimeBaseline::parse(text);
                    return std::string{};
                } catch (const UsageError& error) {
                    const std::string said = error.what();
                    // Cuts the message after its first space, which drops its first word. Without
                    // a space find gives npos, and npos + 1 wraps to 0, so the whole message
                    // stays.
                    return said.substr(said.find(' ') + 1); // CLI11 names the option itself
                }
            },
            "", ""));
    app.add_option("--sessions", runner.validation.sessions, "random sessions per test (default 16)")
        ->type_name("N")
        ->check(numberFrom(1, 10000, "is a whole number from 1 to 10000", true, true));
    app.add_option("--timeout", runner.timeLimit, "seconds each test may take (default 30)")
        ->type_name("SECONDS")
        ->check(numberFrom(0.001, 86400, "is a number of seconds above 0", false, true));
    // A function rather than a bound vector, because one word holds the whole list. It captures
    // the runner by reference, so the runner must outlive the parsing.
    app.add_option_function<std::string>(
           "--block-sizes", [&runner](const std::string& text) { runner.validation.blockSizes = blockSizesOf(text); },
           "the block lengths processing.block-sizes plays, in frames (default 8192,16384)")
        ->type_name("N,...");
    app.add_option("--soak", runner.validation.soakSeconds,
                   "also notes.soak: one instance plays that many seconds of sessions (at 48 kHz, in blocks of 64), "
                   "then every note must end")
        ->type_name("SECONDS")
        ->check(numberFrom(1, 86400, "takes a whole number of seconds from 1 to 86400", true, true));
    app.add_option("--jobs", runner.jobs,
                   "tests run at once, each in its own process (default 1; the timed ones run alone)")
        ->type_name("N")
        ->check(numberFrom(1, 64, "takes a whole number from 1 to 64", true, true));
}

// Binds options to fields by reference: nothing is written here, only when the app parses. The
// invocation and the ModeOptions must therefore stay where they are until parsing is done.
void addOptions(CLI::App& app, ValidateInvocation& invocation, ModeOptions& options) {
    RunnerSettings& runner = invocation.runner;
    app.set_version_flag("-V,--version", "qvvalidate " QV_VERSION);
    app.allow_windows_style_options(false); // a path may begin with a slash
    app.add_option("module", invocation.modules, "the module files, checked in turn")->type_name("MODULE");
    app.add_flag("--json", invocation.json, "the results as JSON on standard output");
    app.add_option("--junit", invocation.junitFile,
                   "also write the results to FILE as JUnit XML, as CI systems read it")
        ->type_name("FILE");
    options.list = app.add_flag("--list", options.listed, "list the tests and what each checks");
    // One value for each --include: a vector option would otherwise go on taking the words that
    // follow. In "--include notes synth.so" the second word stays the module. --exclude needs the
    // same.
    app.add_option("--include", runner.include, "run only the tests whose names match (may be repeated)")
        ->type_name("REGEX")
        ->allow_extra_args(false);
    app.add_option("--exclude", runner.exclude, "leave out the tests whose names match (may be repeated)")
        ->type_name("REGEX")
        ->allow_extra_args(false);
    app.add_flag("--only-failed", invocation.onlyFailed, "print only the tests that failed, and the summary");
    // CLI11 would take "-1" as 2^64 - 1: only the digits of a 64-bit number pass.
    options.seed = app.add_option("--seed", options.seedValue, "the random sessions' seed (else a fresh one, printed)")
                       ->type_name("N")
                       ->check(CLI::Validator(
                           [](const std::string& text) {
                               const bool digits = !text.empty() && text.size() <= 20 &&
                                                   text.find_first_not_of("0123456789") == std::string::npos;
                               // Texts of equal length made of digits sort as their numbers do, so
                               // a 20-digit seed is compared as text, with no overflow:
                               // 18446744073709551616 is refused for its last digit. Shorter ones
                               // always fit.
                               const bool fits = digits && (text.size() < 20 || text <= "18446744073709551615");
                               return fits
                                          ? std::string{}
                                          : "takes a whole number from 0 to 18446744073709551615, not \"" + text + "\"";
                           },
                           "", ""));
    app.add_flag("--strict", invocation.strict, "warnings fail the run too (exit status 1), for a release job");
    addRunOptions(app, runner);
    app.add_flag("--in-process", runner.inProcess, "run every test in this process, for a debugger");
    app.add_option("--plugin", runner.validation.plugin, "check only the documented plugin of this id")
        ->type_name("ID");
    options.trace = app.add_option("--trace", invocation.traceFile,
                                   "write the output streams of the seeded sessions to FILE and stop")
                        ->type_name("FILE");
    // Exactly two values, so compared[0] and compared[1] exist whenever the option's count is
    // above 0.
    options.compare =
        app.add_option("--compare", options.compared, "say whether two traces agree, and where they first differ")
            ->type_name("TRACE")
            ->expected(2)
            ->allow_extra_args(false);
    // An empty group hides an option from the help; --result-file below is hidden likewise.
    options.child = app.add_option("--child", invocation.childCheck)->group("");
    app.add_option("--result-file", invocation.resultFile)->group("");
}

} // namespace

// The invocation starts as Validate, and a mode option changes that. The app and the ModeOptions
// live only in this call, so whatever is needed later is copied into the invocation before it
// returns.
ValidateInvocation parseValidateArguments(const std::vector<std::string>& args) {
    ValidateInvocation invocation;
    RunnerSettings& runner = invocation.runner;
    CLI::App app("qvvalidate: checks module files through their binary interface: each file, its document, its "
                 "factory and interfaces, its plugins' lives, their processing, hanging notes, output that does "
                 "not depend on block lengths or other instances, real-time safety and cost.",
                 "qvvalidate");
    ModeOptions options;
    addOptions(app, invocation, options);
    CommandLineWords words;
    words.version = "qvvalidate " QV_VERSION;
    // A text comes back when there is something to print instead of a run. It returns before the
    // checks below, so help needs neither a module nor valid patterns.
    if (std::optional<std::string> text = parseCommandLine(app, args, words)) {
        invocation.command = ValidateInvocation::Command::Print;
        invocation.text = std::move(*text);
        if (invocation.text != words.version + "\n") { // the help
            // Leaves one newline at the end, so that the one put before "Exit status" makes
            // exactly one blank line. A text ending in three newlines loses two of them.
            while (invocation.text.size() > 1 && invocation.text[invocation.text.size() - 2] == '\n') {
                invocation.text.pop_back();
            }
            invocation.text += "\nExit status: 0 when no test failed (warnings allowed unless --strict), 1 when one "
                               "failed, 2 for a usage error, a file that cannot be loaded or a report that cannot "
                               "be written.\n";
        }
        return invocation;
    }
    // Asks whether the option was given, not whether its value is nonzero: 0 is a seed like
    // another, and an empty optional means a fresh one.
    if (options.seed->count() > 0) {
        invocation.seed = options.seedValue;
    }
    checkPatterns(runner.include, "--include");
    checkPatterns(runner.exclude, "--exclude");
    // Each comparison adds 0 or 1, so the sum is the number of modes asked for. --child is not
    // among them; further down it takes precedence over --trace.
    const int modes = (options.list->count() > 0) + (options.trace->count() > 0) + (options.compare->count() > 0);
    if (modes > 1) {
        throw UsageError("--list, --trace and --compare each stand alone");
    }
    // The settings hold one path, the first module's; the full list stays in invocation.modules.
    if (!invocation.modules.empty()) {
        runner.validation.modulePath = invocation.modules.front();
    }
    if (options.compare->count() > 0) {
        if (!invocation.modules.empty()) {
            throw UsageError("--compare takes two trace files and no module");
        }
        invocation.command = ValidateInvocation::Command::Compare;
        invocation.compareA = options.compared[0];
        invocation.compareB = options.compared[1];
        return invocation;
    }
    // Returns before the test for a module, so the tests can be listed without one.
    if (options.list->count() > 0) {
        invocation.command = ValidateInvocation::Command::List;
        return invocation;
    }
    if (runner.validation.modulePath.empty()) {
        throw UsageError("a module file is needed (qvvalidate --help tells more)");
    }
    if (options.child->count() > 0) {
        invocation.command = ValidateInvocation::Command::Child;
    } else if (options.trace->count() > 0) {
        invocation.command = ValidateInvocation::Command::Trace;
    }
    // Only Validate takes several modules; the others work on modulePath alone, and a second file
    // would be passed over in silence.
    if (invocation.command != ValidateInvocation::Command::Validate && invocation.modules.size() > 1) {
        throw UsageError("--trace takes one module file at a time");
    }
    return invocation;
}
