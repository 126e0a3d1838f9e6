#pragma once

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "tools/qvvalidate/check.h"
#include "tools/qvvalidate/child_process.h"

struct TestResult {
    // How the test's run ended, beside its verdict.
    // NotStarted: no child could be started, twice: the validator's own
    // failure, which says nothing of the module.
    enum class Ending { Completed, Crashed, TimedOut, NotStarted };
    std::string name;
    Verdict verdict;
    std::string detail;
    double seconds;
    Ending ending = Ending::Completed;
    // A real-time offence the check's sessions met, for realtime.processing
    // to report; empty: none.
    std::string offence = {};
    // Another test whose run its finding comes from, for the repeat line.
    std::string foundBy = {};
};

// "completed", "crashed", "timed-out": as the JSON report names it.
const char* endingName(TestResult::Ending ending);

struct RunnerSettings {
    ValidationSettings validation;
    bool inProcess = false;
    double timeLimit = 30;            // seconds a test may take in its child
    int jobs = 1;                     // tests run at once, each in its child
    std::vector<std::string> include; // regular expressions; none: every test
    std::vector<std::string> exclude;
};

// "8192,16384": --block-sizes as given again to a child, or a repeat line.
std::string blockSizesText(const std::vector<std::int32_t>& sizes);

// The checks that the settings pick, in order.
std::vector<const Check*> pickedChecks(const RunnerSettings& settings);

// Runs one check here and now; exceptions become failures.
TestResult runHere(const Check& check, const ValidationSettings& settings, CheckContext::StepSink steps = {});

// Starts a child and waits for it: runChild, or a stand-in for a test.
using ChildStarter =
    std::function<ChildEnd(const std::string& program, const std::vector<std::string>& arguments, double seconds)>;

// Runs one check in a child process of this program, within the time limit:
// a crash or a hang fails it, naming what it was doing. A child that cannot
// be started is tried once more.
TestResult runInChild(const Check& check, const RunnerSettings& settings, const ChildStarter& start = runChild);

// What a child does: runs the named check and writes its steps and its
// result to the file. Its exit status is 0 when it could say.
int childMain(const std::string& checkName, const std::string& resultFile, const ValidationSettings& settings);

// The file can be loaded, its entry point called and a factory obtained;
// else why not. In a child unless in-process.
std::string loadProblem(const RunnerSettings& settings, const ChildStarter& start = runChild);
