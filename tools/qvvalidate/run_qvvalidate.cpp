/*
 * Parses the command line and carries out the one command it asks for; the main one is validating
 * module files. For that, the tests are picked once and the files taken in turn: each is first
 * tried for loading, then its tests go through the schedule, run in child processes or in this
 * one. Results come back to a single reporter, which prints lines, counts the tally and collects
 * JSON entries. From those come the file's report, the optional JUnit file and the exit status,
 * which is the largest of the files' own.
 */
#include "tools/qvvalidate/run_qvvalidate.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

#include <nlohmann/json.hpp>

#include "host/utf8_path.h"
#include "tools/common/command_line.h"
#include "tools/common/exit_status.h"
#include "tools/qvvalidate/check_schedule.h"
#include "tools/qvvalidate/child_process.h"
#include "tools/qvvalidate/junit_report.h"
#include "tools/qvvalidate/runner.h"
#include "tools/qvvalidate/trace.h"
#include "tools/qvvalidate/validate_arguments.h"

namespace {

// A word for a shell: quoted when it holds anything but the plainest characters.
std::string shellWord(const std::string& word) {
    // An empty word is not plain: unquoted, it would vanish from the command.
    const bool plain = !word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                               "0123456789_-./+=:,") == std::string::npos;
    if (plain) {
        return word;
    }
    std::string quoted = "'";
    for (const char c : word) {
        // A single quote cannot be escaped inside single quotes, so the quoting is closed, an
        // escaped quote added and the quoting opened again: it's becomes 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// The program as a user runs it: the Windows build is qvvalidate.exe, under wine too.
#if defined(_WIN32)
constexpr const char* programName = "qvvalidate.exe";
#else
constexpr const char* programName = "qvvalidate";
#endif

// What repeats one test as it ran: the seed, and the settings that differ
// from their defaults; with the test whose run found it, if another.
std::string repeatHint(const RunnerSettings& runner, const std::string& name, const std::string& foundBy) {
    // The defaults are read from freshly made settings objects, so the hint keeps in step when a
    // default changes.
    std::string command = std::string(programName) + " --seed " + std::to_string(runner.validation.seed);
    if (runner.validation.sessions != ValidationSettings{}.sessions) {
        command += " --sessions " + std::to_string(runner.validation.sessions);
    }
    if (!runner.validation.plugin.empty()) {
        command += " --plugin " + shellWord(runner.validation.plugin);
    }
    if (!runner.validation.baseline.empty()) {
        command += " --baseline " + shellWord(runner.validation.baseline);
    }
    if (runner.validation.soakSeconds > 0) {
        command += " --soak " + std::to_string(runner.validation.soakSeconds);
    }
    if (runner.validation.blockSizes != ValidationSettings{}.blockSizes) {
        command += " --block-sizes " + blockSizesText(runner.validation.blockSizes);
    }
    if (runner.timeLimit != RunnerSettings{}.timeLimit) {
        char seconds[32];
        // %g drops needless zeros: 60 gives "60" and 2.5 gives "2.5".
        std::snprintf(seconds, sizeof seconds, "%g", runner.timeLimit);
        command += std::string(" --timeout ") + seconds;
    }
    // For a test B found by the run of A the pattern is ^(A|B)$, so that the repeat runs both. The
    // anchors keep out tests whose names merely contain these.
    const std::string tests = foundBy.empty() ? name : "(" + foundBy + "|" + name + ")";
    return " (repeat: " + command + " --include " + shellWord("^" + tests + "$") + " " +
           shellWord(runner.validation.shownPath) + ")";
}

// The file by its absolute path, resolved here, before any module's code
// has run in this process or its children.
std::string absoluteOf(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(utf8Path(path), error);
    // Where the path cannot be resolved it is kept as given.
    return error ? path : utf8Of(absolute);
}

// A line as the user would read it: the file by the path they gave.
std::string shownAsGiven(std::string text, const ValidationSettings& settings) {
    const std::string& absolute = settings.modulePath;
    if (settings.shownPath.empty() || absolute == settings.shownPath) {
        return text;
    }
    // The search goes on behind the text just put in, so the loop ends even where the given path
    // contains the absolute one.
    for (std::size_t at = text.find(absolute); at != std::string::npos;
         at = text.find(absolute, at + settings.shownPath.size())) {
        text.replace(at, absolute.size(), settings.shownPath);
    }
    return text;
}

// Counts for one module file, added up over the files for the closing summary.
struct Tally {
    int passed = 0, failed = 0, warned = 0, skipped = 0;
    Tally& operator+=(const Tally& other) {
        passed += other.passed;
        failed += other.failed;
        warned += other.warned;
        skipped += other.skipped;
        return *this;
    }
    nlohmann::json json() const {
        return {{"passed", passed}, {"failed", failed}, {"warnings", warned}, {"skipped", skipped}};
    }
};

void printSummary(std::FILE* out, const char* prefix, const Tally& tally, bool strict) {
    // The note on --strict appears only when warnings alone fail the run; beside real failures it
    // would explain nothing.
    std::fprintf(out, "%s%d passed, %d failed, %d warnings, %d skipped%s\n", prefix, tally.passed, tally.failed,
                 tally.warned, tally.skipped,
                 strict && tally.warned > 0 && tally.failed == 0 ? " (--strict: warnings fail)" : "");
}

// One test's line, or its entry in the JSON, counted in the tally. A test the
// validator could not run counts for nothing: the run's exit status says it.
struct ResultReport {
    // These are references to the caller's objects, so the reporter must not outlive the
    // validateFile call that makes it.
    const ValidateInvocation& invocation;
    const RunnerSettings& runner;
    std::FILE* out;
    Tally& tally;
    nlohmann::json& tests;
    bool validatorFailed = false;

    void operator()(const TestResult& result) {
        if (result.ending == TestResult::Ending::NotStarted) {
            // Not the module's: neither a pass nor a failure of it, and the run ends in exit status 2.
            validatorFailed = true;
            // Returns before the tally, so the list of tests can hold more entries than the
            // summary counts.
            write(result, "ERROR", result.detail);
            return;
        }
        switch (result.verdict) {
        case Verdict::Pass: ++tally.passed; break;
        case Verdict::Fail: ++tally.failed; break;
        case Verdict::Warn: ++tally.warned; break;
        case Verdict::Skip: ++tally.skipped; break;
        }
        // Only the detail is rewritten here; the repeat command added below already uses the path
        // as given.
        std::string detail = shownAsGiven(result.detail, runner.validation);
        if (result.verdict == Verdict::Fail) {
            detail += repeatHint(runner, result.name, result.foundBy);
        }
        // What fails the run: a failure, and a warning under --strict.
        const bool failing = result.verdict == Verdict::Fail || (invocation.strict && result.verdict == Verdict::Warn);
        // Under the only-failed setting a passing test is left out of both the lines and the JSON
        // entries, but it is still counted.
        const bool shown = !invocation.onlyFailed || failing;
        if (shown) {
            write(result, verdictName(result.verdict), detail);
        }
    }

    void write(const TestResult& result, std::string_view verdict, const std::string& detail) {
        // Collected in text mode too, because the JUnit file is made from the same entries.
        tests.push_back({{"name", result.name},
                         {"result", verdict},
                         {"status", endingName(result.ending)},
                         {"detail", detail},
                         {"seconds", result.seconds}});
        if (!invocation.json) {
            std::fprintf(out, "%s %s%s%s\n", std::string(verdict).c_str(), result.name.c_str(),
                         detail.empty() ? "" : " ", detail.c_str());
            // Flushed line by line, so that progress shows during a long run and finished results
            // are not lost if an in-process test crashes.
            std::fflush(out);
        }
    }
};

// One module file's tests: their lines and summary, or its JSON report in
// `report`; its exit status.
int validateFile(const ValidateInvocation& invocation, const RunnerSettings& runner,
                 const std::vector<const Check*>& picked, std::FILE* out, std::FILE* err, Tally& tally,
                 nlohmann::json& report, const ChildStarter& start) {
    const std::string& module = runner.validation.shownPath;
    // Loading is tried before any test, so a file that cannot be loaded gives one message instead
    // of a failure for every test.
    if (const std::string problem = shownAsGiven(loadProblem(runner, start), runner.validation); !problem.empty()) {
        std::fprintf(err, "qvvalidate: %s\n", problem.c_str());
        // This report has "error" in place of "tests"; the JUnit writer and the code that adds the
        // wall time tell the two kinds apart by that key.
        report = {{"module", module}, {"error", problem}};
        return exitUsage;
    }
    const std::uint64_t seed = runner.validation.seed;
    if (!invocation.json) {
        // Printed ahead of the tests, so that the seed is known even if the run is cut short.
        std::fprintf(out,
                     "qvvalidate %s: seed %llu, %d sessions (--seed %llu repeats this run); channels and groups "
                     "numbered from 1, as MIDI itself numbers them\n",
                     module.c_str(), static_cast<unsigned long long>(seed), runner.validation.sessions,
                     static_cast<unsigned long long>(seed));
        std::fflush(out);
    }
    nlohmann::json tests = nlohmann::json::array();
    const auto run = [&](const Check& check) {
        const std::string name(check.name);
        if (!runner.inProcess) {
            return runInChild(check, runner, start);
        }
        // Set before the check starts, so that a crash ahead of its first step is still put down
        // to this test and not to the one before.
        setCrashContext(name);
        return runHere(check, runner.validation,
                       [&](std::string_view step) { setCrashContext(name + " while " + std::string(step)); });
    };
    // Handed to the schedule by std::ref, so that validatorFailed is set on this object, which is
    // read below, and not on a copy.
    ResultReport reportResult{invocation, runner, out, tally, tests};
    // In process, one at a time: a crash there ends the run, naming its test.
    runSchedule(picked, runner.inProcess ? 1 : runner.jobs, run, std::ref(reportResult));
    report = {{"module", module},
              {"seed", seed},
              {"sessions", runner.validation.sessions},
              {"tests", tests},
              {"summary", tally.json()}};
    if (!invocation.json) {
        printSummary(out, "", tally, invocation.strict);
    }
    // Comes before the verdicts: if a test could not be started, the result is incomplete whatever
    // the others gave.
    if (reportResult.validatorFailed) {
        return exitUsage;
    }
    return tally.failed > 0 || (invocation.strict && tally.warned > 0) ? exitFailure : exitSuccess;
}

// Every module file in turn; several give a summary in all, or a JSON array.
int validate(ValidateInvocation& invocation, std::FILE* out, std::FILE* err, const ChildStarter& start) {
    // Picked once, so that the files are all held to the same tests.
    const std::vector<const Check*> picked = pickedChecks(invocation.runner);
    if (picked.empty()) {
        std::fprintf(err, "qvvalidate: --include and --exclude leave no test (qvvalidate --list lists them)\n");
        return exitUsage;
    }
    if (invocation.runner.inProcess) {
        reportCrashesOnStandardError(); // no child to name the test that crashed
    } else {
        endChildrenOnTermination();
    }
    // A report that cannot be written is told before the run, not after it.
    if (!invocation.junitFile.empty()) {
        // Opened for appending, so that an existing report is not emptied by the probe; a missing
        // file is created. The stream closes at the end of this block, before the tests begin.
        std::ofstream probe(utf8Path(invocation.junitFile), std::ios::binary | std::ios::app);
        if (!probe) {
            std::fprintf(err, "qvvalidate: --junit %s cannot be written\n", invocation.junitFile.c_str());
            return exitUsage;
        }
    }
    int status = exitSuccess;
    Tally all;
    nlohmann::json reports = nlohmann::json::array();
    for (const std::string& module : invocation.modules) {
        // A fresh copy for each file, so that one module's paths do not carry over to the next.
        RunnerSettings runner = invocation.runner;
        runner.validation.shownPath = module;
        runner.validation.modulePath = absoluteOf(module);
        Tally tally;
        nlohmann::json report;
        const auto began = std::chrono::steady_clock::now();
        // A file that cannot be loaded does not stop the ones after it. Statuses of 0, 1 and 0
        // give 1 for the run.
        status = std::max(status, validateFile(invocation, runner, picked, out, err, tally, report, start));
        // A report with an error gets no time, and the JUnit total then counts it as 0 seconds.
        if (!report.contains("error")) {
            report["seconds"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        }
        all += tally;
        reports.push_back(report);
    }
    if (!invocation.junitFile.empty()) {
        std::ofstream junit(utf8Path(invocation.junitFile), std::ios::binary | std::ios::trunc);
        junit << junitXml(reports, invocation.strict);
        // Flushed here because a full disk may show only when the buffered bytes are written, and
        // the destructor would not report it.
        if (!junit.flush()) {
            std::fprintf(err, "qvvalidate: %s could not be written\n", invocation.junitFile.c_str());
            return exitUsage;
        }
    }
    const bool several = invocation.modules.size() > 1;
    // One file gives a plain object, several an array. A single file that could not be loaded
    // prints no JSON, as its problem is already on standard error. Reading the front report needs
    // at least one module to have been given.
    if (invocation.json && (several || !reports.front().contains("error"))) {
        std::fprintf(out, "%s\n", (several ? reports : reports.front()).dump(2).c_str());
    } else if (several) {
        printSummary(out, "in all: ", all, invocation.strict);
    }
    // ferror also catches a write that failed earlier, even if this last flush succeeds. A lost
    // report outweighs the status the tests gave.
    if (std::fflush(out) != 0 || std::ferror(out)) {
        std::fprintf(err, "qvvalidate: the report could not be written\n");
        return exitUsage;
    }
    return status;
}

// Lists what the same settings would run, since --include and --exclude apply here as they do in
// validation.
int list(const ValidateInvocation& invocation, std::FILE* out) {
    nlohmann::json listed = nlohmann::json::array();
    for (const Check* check : pickedChecks(invocation.runner)) {
        if (invocation.json) {
            nlohmann::json traits = nlohmann::json::array();
            for (const auto& [has, word] :
                 {std::pair{check->traits.timed, "timed"}, std::pair{check->traits.createsPlugins, "creates plugins"},
                  std::pair{check->traits.needsThreads, "needs threads"}}) {
                if (has) {
                    traits.push_back(word);
                }
            }
            listed.push_back({{"name", check->name}, {"summary", check->summary}, {"traits", traits}});
        } else {
            // Names are padded to 34 columns; a longer one pushes its summary to the right and is
            // not cut.
            std::fprintf(out, "%-34s %s\n", std::string(check->name).c_str(), std::string(check->summary).c_str());
        }
    }
    if (invocation.json) {
        std::fprintf(out, "%s\n", listed.dump(2).c_str());
    }
    return 0;
}

int compare(const ValidateInvocation& invocation, std::FILE* out, std::FILE* err) {
    std::ifstream a(utf8Path(invocation.compareA)), b(utf8Path(invocation.compareB));
    if (!a || !b) {
        // If neither file can be read, the first is named.
        std::fprintf(err, "qvvalidate: cannot read %s\n", (!a ? invocation.compareA : invocation.compareB).c_str());
        return exitUsage;
    }
    const TraceComparison comparison = compareTraces(a, b);
    // Traces that cannot be compared are an error of use, told on standard error. Traces that
    // differ are a finding: the report goes to the output and the status is a failure.
    if (!comparison.comparable) {
        std::fprintf(err, "qvvalidate: %s\n", comparison.report.c_str());
        return exitUsage;
    }
    std::fprintf(out, "%s\n", comparison.report.c_str());
    return comparison.agree ? 0 : exitFailure;
}

int trace(const ValidateInvocation& invocation, std::FILE* out, std::FILE* err) {
    std::ofstream file(utf8Path(invocation.traceFile),
                       std::ios::binary | std::ios::trunc); // the same bytes on every system
    if (file) {
        writeTrace(invocation.runner.validation, file);
    }
    // Catches a file that did not open, a write that failed on the way and one that fails only
    // when the buffer is flushed.
    if (!file || !file.flush()) {
        std::fprintf(err, "qvvalidate: cannot write %s\n", invocation.traceFile.c_str());
        return exitUsage;
    }
    std::fprintf(out, "wrote %s: seed %llu, %d sessions\n", invocation.traceFile.c_str(),
                 static_cast<unsigned long long>(invocation.runner.validation.seed),
                 invocation.runner.validation.sessions);
    return 0;
}

} // namespace

int runQvvalidate(const std::vector<std::string>& args, std::FILE* out, std::FILE* err, const ChildStarter& start) {
    return runProgram("qvvalidate", err, [&] {
        ValidateInvocation invocation = parseValidateArguments(args);
        // Settled before the command is chosen, so that the seed printed by a validation or a
        // trace is the one used, even when it was drawn at random.
        invocation.runner.validation.seed = invocation.seed ? *invocation.seed : std::random_device{}();
        switch (invocation.command) {
        case ValidateInvocation::Command::Print: std::fputs(invocation.text.c_str(), out); return exitSuccess;
        case ValidateInvocation::Command::List: return list(invocation, out);
        case ValidateInvocation::Command::Compare: return compare(invocation, out, err);
        case ValidateInvocation::Command::Trace: return trace(invocation, out, err);
        case ValidateInvocation::Command::Child:
            return childMain(invocation.childCheck, invocation.resultFile, invocation.runner.validation);
        case ValidateInvocation::Command::Validate: break;
        }
        return validate(invocation, out, err, start);
    });
}
