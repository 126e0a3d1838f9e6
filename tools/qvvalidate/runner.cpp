/*
 * Picks checks by name, runs them in this process or in children of the same program, and turns
 * whatever happened into a TestResult. runInChild() hands the child a temporary file; childMain()
 * there writes step, offence and result lines into it around a call of runHere(), and the parent
 * reads them back and weighs them against how the child ended. Two process-wide buffers hold a
 * crash context and the last event as plain text. loadProblem() looks at the module's file first,
 * then sends a check of its own down the same child path unless told to stay in process.
 */
#include "tools/qvvalidate/runner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/binary_image.h"
#include "host/host_error.h"
#include "host/utf8_path.h"
#include "tools/qvvalidate/child_process.h"
#include "tools/qvvalidate/sessions/offence_record.h"
#include "host/module_file.h"

namespace {

// Not a listed test: what every run does first.
Outcome loadModule(CheckContext& context) {
    // The module itself is dropped here; only an exception can make this check fail, and runHere()
    // turns that into a failure with the exception's text.
    context.module();
    return Outcome::pass();
}
constexpr Check loadCheck{"load", "the module can be loaded", {}, &loadModule};

// A unique path for a child's result file in the temporary directory.
std::string temporaryPath(const std::string& stem) {
    // The process id keeps validators running side by side apart, the counter the calls within
    // one; it is atomic, so calls from several threads get different names too.
    static std::atomic<int> counter{0};
    return utf8Of(std::filesystem::temp_directory_path() /
                  (stem + "-" + std::to_string(processId()) + "-" + std::to_string(counter++)));
}

// abort() ends a Windows program with status 3, as no other ending does
// without a word (the child's results say its verdict first).
bool abortStatus([[maybe_unused]] int code) {
#if defined(_WIN32)
    return code == 3;
#else
    // Elsewhere abort() ends a process by a signal, not by an exit status, so no status stands for
    // it.
    return false;
#endif
}

// The result file holds one record a line: a line break inside a detail would cut it off there,
// and the rest could pass for a record of its own.
std::string oneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text;
}

} // namespace

namespace {
// Compared with Check::name by pickedChecks() and childTimeLimit(), so it must stay equal to the
// listed name.
constexpr std::string_view soakCheck = "notes.soak";
} // namespace

std::string blockSizesText(const std::vector<std::int32_t>& sizes) {
    std::string text;
    for (const std::int32_t size : sizes) {
        text += (text.empty() ? "" : ",") + std::to_string(size);
    }
    return text;
}

std::vector<const Check*> pickedChecks(const RunnerSettings& settings) {
    // A malformed pattern throws std::regex_error from here to the caller, before any check is
    // looked at.
    std::vector<std::regex> include, exclude;
    for (const std::string& pattern : settings.include) {
        include.emplace_back(pattern);
    }
    for (const std::string& pattern : settings.exclude) {
        exclude.emplace_back(pattern);
    }
    std::vector<const Check*> picked;
    for (const Check& check : allChecks()) {
        const std::string name(check.name);
        // Tested ahead of the patterns, so even an include pattern that names the soak does not
        // pick it while its seconds are 0.
        if (name == soakCheck && settings.validation.soakSeconds == 0) {
            continue; // only asked for
        }
        // A pattern may match anywhere in the name: "soak" alone finds notes.soak. A check matched
        // by both lists is left out.
        const auto matches = [&](const std::regex& pattern) { return std::regex_search(name, pattern); };
        if ((include.empty() || std::any_of(include.begin(), include.end(), matches)) &&
            std::none_of(exclude.begin(), exclude.end(), matches)) {
            picked.push_back(&check);
        }
    }
    return picked;
}

TestResult runHere(const Check& check, const ValidationSettings& settings, CheckContext::StepSink steps) {
    const auto start = std::chrono::steady_clock::now();
    Outcome outcome;
    // Clearing also makes the calling thread the one whose offences count, so it has to happen on
    // the thread that runs the check, and before the check starts.
    clearRecordedOffence();
    try {
        // Built inside the try, so that a throwing constructor becomes a failure too, and
        // destroyed before the time and the offence are read, so that both cover its teardown.
        CheckContext context(settings, std::move(steps));
        outcome = check.run(context);
    } catch (const std::exception& e) {
        outcome = Outcome::fail(e.what());
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return {std::string(check.name),       outcome.verdict,           oneLine(outcome.detail), spent.count(),
            TestResult::Ending::Completed, oneLine(recordedOffence())};
}

int childMain(const std::string& checkName, const std::string& resultFile, const ValidationSettings& settings) {
    endQuietlyOnCrash();
    // The load check is matched by hand so that loadProblem() can run it in a child; a listed
    // check of the same name would win.
    const Check* check = checkName == loadCheck.name ? &loadCheck : nullptr;
    for (const Check& candidate : allChecks()) {
        if (candidate.name == checkName) {
            check = &candidate;
        }
    }
    std::ofstream out(utf8Path(resultFile), std::ios::trunc);
    if (check == nullptr || !out) {
        // Without a check or a writable file only the status can tell: the parent finds no result
        // line and quotes the 2 in its detail.
        return 2;
    }
    noteCrashesIn(resultFile);
    // Flushed at every step, since a crash would lose what is still buffered and the parent names
    // the last step it can read.
    const TestResult result = runHere(*check, settings, [&](std::string_view step) {
        out << "step " << oneLine(std::string(step)) << '\n' << std::flush;
    });
    if (!result.offence.empty()) {
        out << "offence " << result.offence << '\n';
    }
    // Verdict, one space, detail: runInChild() cuts the line by these positions. The status is 0
    // for a failed check as well, because the verdict travels in the file.
    out << "result " << verdictName(result.verdict) << ' ' << result.detail << '\n' << std::flush;
    return 0;
}

namespace {

// The child's command line for one check.
std::vector<std::string> childArguments(const Check& check, const ValidationSettings& v,
                                        const std::string& resultFile) {
    // The time limit, the job count and the patterns are not handed on; the module's path goes
    // last, after all options.
    std::vector<std::string> arguments{"--child", std::string(check.name), "--result-file", resultFile,
                                       "--seed",  std::to_string(v.seed),  "--sessions",    std::to_string(v.sessions)};
    if (!v.plugin.empty()) {
        arguments.insert(arguments.end(), {"--plugin", v.plugin});
    }
    if (!v.baseline.empty()) {
        arguments.insert(arguments.end(), {"--baseline", v.baseline});
    }
    if (v.blockSizes != ValidationSettings{}.blockSizes) {
        arguments.insert(arguments.end(), {"--block-sizes", blockSizesText(v.blockSizes)});
    }
    if (v.soakSeconds > 0) {
        arguments.insert(arguments.end(), {"--soak", std::to_string(v.soakSeconds)});
    }
    arguments.push_back(v.modulePath);
    return arguments;
}

// The soak plays as long as it was asked to, faster than it sounds.
double childTimeLimit(const Check& check, const RunnerSettings& settings) {
    // With a limit of 30 s and a soak of 60 s, the soak's child gets 90 s and any other check's
    // child 30 s.
    return settings.timeLimit + (check.name == soakCheck ? settings.validation.soakSeconds : 0);
}

} // namespace

TestResult runInChild(const Check& check, const RunnerSettings& settings, const ChildStarter& startChild) {
    const auto start = std::chrono::steady_clock::now();
    const std::string resultFile = temporaryPath("qvvalidate");
    const double timeLimit = childTimeLimit(check, settings);
    const std::vector<std::string> arguments = childArguments(check, settings.validation, resultFile);
    // Noted before the child starts and forgotten only after the removal below, so the path is on
    // record for as long as the file may exist.
    noteChildFile(resultFile);
    ChildEnd end = startChild(selfPath(), arguments, timeLimit);
    if (end.how == ChildEnd::How::NotStarted) {
        end = startChild(selfPath(), arguments, timeLimit); // the system's hiccup, as a spawn under wine has
    }
    std::string lastStep, resultLine, crashLine, offence;
    {
        // The braces around this close the file before it is removed; Windows would refuse to
        // delete it while it is open here.
        std::ifstream in(utf8Path(resultFile));
        for (std::string line; std::getline(in, line);) {
            // Later lines replace earlier ones of their kind, so of all the steps the last one
            // begun remains.
            if (line.starts_with("step ")) {
                lastStep = line.substr(5);
            } else if (line.starts_with("crash ")) {
                crashLine = line.substr(6);
            } else if (line.starts_with("offence ")) {
                offence = line.substr(8);
            } else if (line.starts_with("result ")) {
                resultLine = line.substr(7);
            }
        }
    }
    std::error_code ignored;
    // The error_code overload does not throw, so a file that was never made or cannot be removed
    // leaves the result as it is.
    std::filesystem::remove(utf8Path(resultFile), ignored);
    forgetChildFile(resultFile);
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    // Fail from the outset: only a result line read from a child that ended by itself can change
    // it.
    TestResult result{std::string(check.name), Verdict::Fail, "", spent.count()};
    result.offence = offence;
    const std::string during = lastStep.empty() ? "" : " while " + lastStep;
    // How the child ended is weighed before what it wrote: one that reported PASS and then crashed
    // while closing down still fails.
    if (end.how == ChildEnd::How::TimedOut) {
        result.ending = TestResult::Ending::TimedOut;
        char limit[32];
        std::snprintf(limit, sizeof limit, "%g", settings.timeLimit);
        result.detail = std::string("did not finish within ") + limit + " s" + during;
    } else if (end.how == ChildEnd::How::Crashed) {
        result.ending = TestResult::Ending::Crashed;
        result.detail = "crashed (" + end.what + ")" + during + (crashLine.empty() ? "" : ": " + crashLine);
    } else if (end.how == ChildEnd::How::NotStarted) {
        result.ending = TestResult::Ending::NotStarted;
        result.detail = "the validator could not start a child process, twice (" + end.what +
                        "): its own failure, which says nothing of the module";
    } else if (resultLine.size() >= 4) {
        // "PASS all notes" gives the verdict from characters 0 to 3 and the detail from character
        // 5 on; an unknown word counts as Fail.
        const std::string verdict = resultLine.substr(0, 4);
        result.verdict = verdict == "PASS"   ? Verdict::Pass
                         : verdict == "WARN" ? Verdict::Warn
                         : verdict == "SKIP" ? Verdict::Skip
                                             : Verdict::Fail;
        result.detail = resultLine.size() > 5 ? resultLine.substr(5) : "";
    } else if (abortStatus(end.code)) {
        // A child that left a result line does not get this far, so its status is not taken for an
        // abort.
        result.ending = TestResult::Ending::Crashed;
        result.detail = "aborted (status " + std::to_string(end.code) + ", as abort() ends a Windows program)" + during;
    } else {
        result.detail = "ended with status " + std::to_string(end.code) + " before it said anything" + during;
    }
    return result;
}

namespace {

// Fixed arrays, so setting a text allocates nothing. The getters return pointers into them, and
// the next set overwrites what those point at.
char crashContextText[1024] = "";
char lastEventText[512] = "";

} // namespace

void setLastEvent(std::string_view text) noexcept {
    // One byte is kept for the terminator: of a text of 600 bytes, 511 are copied and the zero
    // goes to index 511.
    const std::size_t size = std::min(text.size(), sizeof lastEventText - 1);
    if (size > 0) { // an empty view may point nowhere
        std::memcpy(lastEventText, text.data(), size);
    }
    lastEventText[size] = '\0';
}

const char* lastEvent() noexcept { return lastEventText; }

void setCrashContext(std::string_view context) {
    const std::size_t size = std::min(context.size(), sizeof crashContextText - 1);
    std::memcpy(crashContextText, context.data(), size);
    crashContextText[size] = '\0';
}

const char* crashContext() noexcept { return crashContextText; }

const char* endingName(TestResult::Ending ending) {
    switch (ending) {
    case TestResult::Ending::Crashed: return "crashed";
    case TestResult::Ending::TimedOut: return "timed-out";
    case TestResult::Ending::NotStarted: return "not-started";
    case TestResult::Ending::Completed: break;
    }
    // Outside the switch, so that a value that is none of the enumerators still gets a name.
    return "completed";
}

namespace {

// A module of the other system, with the validator that checks it.
std::string otherSystemsModule(const std::string& path) {
    const FileKind kind = fileKindOf(path);
#if defined(_WIN32)
    if (kind == FileKind::Elf) {
        return path + ": " + describe(kind) + ": use qvvalidate, the Linux build";
    }
#else
    if (kind == FileKind::Pe64Dll) {
        return path + ": " + describe(kind) + ": use qvvalidate.exe";
    }
#endif
    // Empty means only that the file is not the other system's kind; whether it is a module at all
    // shows when it is loaded.
    return {};
}

} // namespace

std::string loadProblem(const RunnerSettings& settings, const ChildStarter& start) {
    const std::string& path = settings.validation.modulePath;
    if (std::string foreign = otherSystemsModule(path); !foreign.empty()) {
        return foreign;
    }
    if (const std::string cut = cutShort(path); !cut.empty()) {
        return path + ": cut short (" + cut + "): copy it again";
    }
    if (settings.inProcess) {
        try {
            // Loads into this very process. Only a HostError becomes a message; other exceptions
            // go on to the caller.
            openModule(settings.validation.modulePath, settings.validation.plugin);
        } catch (const HostError& e) {
            return e.what();
        }
        return {};
    }
    // Loading is not a test: a short limit for the tests must not cut it.
    RunnerSettings loading = settings;
    // A limit of 5 s becomes 30 s here, while one of 60 s stays. The change is made to a copy, so
    // the tests keep their own limit.
    loading.timeLimit = std::max(settings.timeLimit, 30.0);
    const TestResult result = runInChild(loadCheck, loading, start);
    return result.verdict == Verdict::Pass ? std::string{} : result.detail;
}
