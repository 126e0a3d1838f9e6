// qvvalidate as a module author's CI runs it: exit statuses, the report's
// lines, its JSON, the picks and the time limit.
#include <csignal>
#include <spawn.h>
#include <thread>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "tests/support/module_headers.h"
#include "tests/support/test_directory.h"

namespace {

namespace fs = std::filesystem;

// The outcome of one run. status is the exit code, or -1 when the shell that ran the command did
// not exit by itself.
struct Ran {
    int status;
    std::string out, err;
};

// Reads in binary mode, so that line ends and odd bytes reach the comparisons unchanged. A file
// that cannot be opened reads as an empty string, not as an error, so a missing file shows only in
// the expectation that wanted its text.
std::string slurp(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class QvvalidateTest : public ::testing::Test {
protected:
    // The captures, the traces and the modules made by a test all lie in this directory, and
    // TearDown deletes it with them.
    void SetUp() override { dir = freshTestDirectory("qvvalidate"); }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the program through the shell from inside dir, so that a relative name in the
    // arguments, such as "Cut.qvp" or "a.trace", means a file there, and the messages carry that
    // short name. The arguments go in unquoted: a caller may pass several words, and must itself
    // quote what the shell would split or expand.
    Ran qvvalidate(const std::string& arguments) {
        const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
        // Both captures are opened after the cd and named by a path under dir; each further call
        // overwrites them.
        const std::string command = "cd '" + dir.string() + "' && '" QVVALIDATE_PATH "' " + arguments + " >'" +
                                    out.string() + "' 2>'" + err.string() + "'";
        // std::system returns a wait status, not the exit code: on Linux an exit with 2 comes back
        // as 512, which WEXITSTATUS turns into 2 again.
        const int raw = std::system(command.c_str());
        // The shell has ended by now, so both files are complete. Their text is copied into the
        // result, which stays good when a later call reuses the files.
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
    }

    fs::path dir;
};

// One row of the table below. Both texts are searched for anywhere in their stream; a row that
// leaves one empty asks nothing of that stream, as find() meets an empty text at position 0.
struct StatusCase {
    std::string arguments;
    int status;
    std::string inOut; // found on standard output
    std::string inErr; // found on standard error
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StatusCase. Without it a failing row would be shown as raw bytes instead of its arguments.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.arguments; }

// Adds the parameter to the fixture without changing QvvalidateTest, which the TEST_F cases use as
// it is.
class QvvalidateStatusTest : public QvvalidateTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(QvvalidateStatusTest, ExitsWithItsStatusAndSaysWhy) {
    const StatusCase& c = GetParam();
    const Ran ran = qvvalidate(c.arguments);
    // Both streams go into the message, since a wrong status is mostly explained by what the
    // program said.
    EXPECT_EQ(ran.status, c.status) << ran.out << ran.err;
    EXPECT_NE(ran.out.find(c.inOut), std::string::npos) << ran.out;
    EXPECT_NE(ran.err.find(c.inErr), std::string::npos) << ran.err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, QvvalidateStatusTest,
    ::testing::Values(
        StatusCase{"--seed 3 --sessions 2 " ECHO_MODULE_PATH, 0, " passed, 0 failed, ", ""},
        StatusCase{"--seed 5 --sessions 2 --include notes " NOTE_NEVER_ENDED_MODULE_PATH, 1,
                   "FAIL notes.ended plugin \"QV Echo\", well-formed session 0 (seed ", ""},
        StatusCase{"--seed 5 --sessions 2 --include notes " NOTE_NEVER_ENDED_MODULE_PATH, 1,
                   "(repeat: qvvalidate --seed 5 --sessions 2 --include '^notes.ended$' " NOTE_NEVER_ENDED_MODULE_PATH
                   ")",
                   ""},
        StatusCase{"--seed 5 --include notes " NOTE_NEVER_ENDED_MODULE_PATH, 1,
                   "(repeat: qvvalidate --seed 5 --include '^notes.ended$' " NOTE_NEVER_ENDED_MODULE_PATH ")", ""},
        StatusCase{"--seed 5 --sessions 2 --include ^notes.ended$ " DOUBLES_NOTE_ON_MODULE_PATH, 0,
                   "WARN notes.ended plugin \"QV Echo\", well-formed session 0 (seed ", ""},
        StatusCase{"--seed 5 --sessions 2 --include ^notes.ended$ " DOUBLES_NOTE_ON_MODULE_PATH, 0,
                   ": a note-off gone to another pitch than its note-on's, or two keys that give one pitch and one "
                   "note-off between them?\n",
                   ""},
        StatusCase{"--seed 5 --sessions 2 --include ^notes.ended$ " STRAY_NOTE_OFF_MODULE_PATH, 0,
                   ": a note-off for note ", ""},
        StatusCase{"--include ^file.load-time$ " SLOW_FIRST_CREATION_MODULE_PATH, 0,
                   "WARN file.load-time load, factory, first creation and unload: ", ""},
        StatusCase{"--include ^file.load-time$ " ECHO_MODULE_PATH, 0,
                   "PASS file.load-time load, factory, first creation and unload: ", ""},
        // Our Linux file needs the C++ runtime, within the baseline; the versions it needs are named
        // (after the sanitizer's libraries under the sanitizer).
        StatusCase{"--include ^file.imports$ " ARPEGGIATOR_MODULE_PATH, 0, "libstdc++.so.6 (", ""},
        StatusCase{"--baseline GLIBCXX " ECHO_MODULE_PATH, 2, "",
                   "--baseline takes symbol versions such as GLIBC_2.31,GLIBCXX_3.4.28, not \"GLIBCXX\""},
        StatusCase{"--plugin 'QV Echo' --seed 5 --sessions 2 --include ^notes.ended$ " NOTE_NEVER_ENDED_MODULE_PATH, 1,
                   "(repeat: qvvalidate --seed 5 --sessions 2 --plugin 'QV Echo' --include '^notes.ended$' ", ""},
        StatusCase{"--plugin Nope " ECHO_MODULE_PATH, 2, "", ": documents no plugin \"Nope\"\n"},
        StatusCase{NOT_A_MODULE_PATH, 2, "", "not a module file"},
        StatusCase{"missing.qvp", 2, "", "qvvalidate: missing.qvp: no such file\n"},
        StatusCase{".", 2, "", "qvvalidate: .: is a folder, not a module file\n"},
        StatusCase{"--seed -1 " ECHO_MODULE_PATH, 2, "",
                   "qvvalidate: --seed takes a whole number from 0 to 18446744073709551615, not \"-1\"\n"},
        StatusCase{"--seed 18446744073709551616 " ECHO_MODULE_PATH, 2, "", "not \"18446744073709551616\""},
        StatusCase{"--seed 18446744073709551615 --include ^file.exports$ " ECHO_MODULE_PATH, 0,
                   "seed 18446744073709551615,", ""},
        // A file built with its debug information kept: a warning, which --strict fails; the kit strips.
        StatusCase{"--include ^file.debug-information$ " DEBUG_INFORMATION_MODULE_PATH, 0, "1 warnings", ""},
        StatusCase{"--strict --include ^file.debug-information$ " DEBUG_INFORMATION_MODULE_PATH, 1,
                   "1 warnings, 0 skipped (--strict: warnings fail)", ""},
        StatusCase{"--strict --include ^file.debug-information$ " ARPEGGIATOR_MODULE_PATH, 0, "PASS file.debug", ""},
        StatusCase{"--strict --include ^file.exports$ " ARPEGGIATOR_MODULE_PATH, 0, "1 passed, 0 failed", ""},
        StatusCase{NO_ENTRY_MODULE_PATH, 2, "", "no MP_GetFactory"},
        StatusCase{"--include nothing-matches " ECHO_MODULE_PATH, 2, "", "leave no test"},
        StatusCase{"--frobnicate " ECHO_MODULE_PATH, 2, "", "unknown option \"--frobnicate\""},
        StatusCase{"--include ^file.exports$ " ECHO_MODULE_PATH, 0,
                   " repeats this run); channels and groups numbered from 1, as MIDI itself numbers them\n", ""},
        StatusCase{"--seed 1 --include ^cost.standard$ " COST_GROWS_MODULE_PATH, 0, ": it grows as the session goes on",
                   ""},
        StatusCase{"--include ^cost.worst-case$ " ECHO_MODULE_PATH, 0, " ns in its last\n", ""},
        StatusCase{"--include ^document.names$ " DEFAULT_TYPO_MODULE_PATH, 0,
                   "WARN document.names the attribute defualt=\"1\" of a Pin element (\"Shape\"), which the format "
                   "does not know: a host ignores it\n",
                   ""},
        StatusCase{"--block-sizes 3,9 --include ^processing.block-sizes$ " ECHO_MODULE_PATH, 0,
                   "in blocks of each of 3, 9 frames", ""},
        StatusCase{"--block-sizes 8192,0 " ECHO_MODULE_PATH, 2, "",
                   "qvvalidate: --block-sizes takes block lengths from 1 to 65536 frames, such as 8192,16384, not "
                   "\"8192,0\"\n"},
        StatusCase{"--seed 1 --soak 90 --include ^notes\\. " TIRES_MODULE_PATH, 1,
                   "FAIL notes.soak \"QV Echo\" after 90 seconds (", ""},
        StatusCase{"--seed 1 --soak 30 --include ^notes.soak$ " ECHO_MODULE_PATH, 0,
                   "PASS notes.soak 30 seconds of sessions on one instance of each plugin", ""},
        StatusCase{"--soak 0 " ECHO_MODULE_PATH, 2, "",
                   "qvvalidate: --soak takes a whole number of seconds from 1 to 86400, not \"0\"\n"},
        StatusCase{"--seed 5 --sessions 2 --include ^notes.ended$ " NOTE_OFF_TO_CHANNEL_1_MODULE_PATH, 1,
                   ", a note-off on channel 1 (group 1) at frame ", ""},
        StatusCase{"--seed 5 --sessions 2 --include ^notes.ended$ " SOFT_MIDI2_NOTES_MODULE_PATH, 0,
                   ", which a MIDI 1.0 receiver takes for 0: a note-off downstream\n", ""},
        StatusCase{"--jobs 0 " ECHO_MODULE_PATH, 2, "",
                   "qvvalidate: --jobs takes a whole number from 1 to 64, not \"0\"\n"},
        StatusCase{"--list", 0, "realtime.processing ", ""}, StatusCase{"--version", 0, "qvvalidate ", ""},
        StatusCase{"--help", 0, "Exit status: 0 when no test failed", ""}));

// The runtimes a Linux file needs against the baseline (under a sanitizer
// the file needs the sanitizer's libraries too, and warns of them first).
#if !defined(QV_CRASHES_ARE_THE_SANITIZERS)
// A crash's line says what it was, and what the plugin was handed last.
INSTANTIATE_TEST_SUITE_P(
    Crashes, QvvalidateStatusTest,
    ::testing::Values(StatusCase{"--seed 1 --sessions 2 --include ^processing.malformed$ " STACK_OVERFLOW_MODULE_PATH,
                                 1, "crashed (Segmentation fault) while plugin \"QV Echo\", malformed session 0", ""},
                      StatusCase{"--seed 1 --sessions 2 --include ^processing.malformed$ " STACK_OVERFLOW_MODULE_PATH,
                                 1,
                                 ": a stack overflow (the fault lies beside the stack pointer); in the block from "
                                 "frame ",
                                 ""},
                      StatusCase{"--seed 1 --sessions 2 --include ^processing.malformed$ " CRASH_MODULE_PATH, 1,
                                 "event(s), the last event sent: type ", ""}));

INSTANTIATE_TEST_SUITE_P(
    Baseline, QvvalidateStatusTest,
    ::testing::Values(
        StatusCase{"--strict --include ^file.imports$ " ECHO_MODULE_PATH, 0,
                   "within the baseline, GLIBC_2.36, GLIBCXX_3.4.30, CXXABI_1.3.13, GCC_12.0.0 (--baseline changes it)",
                   ""},
        // A baseline older than what the file needs: a warning naming the version, which --strict fails.
        StatusCase{"--strict --baseline GLIBCXX_3.4.20 --include ^file.imports$ " ECHO_MODULE_PATH, 1,
                   "WARN file.imports needs GLIBCXX_3.4.", ""},
        StatusCase{"--baseline GLIBCXX_3.4.20 --include ^file.imports$ " ECHO_MODULE_PATH, 0,
                   ", newer than the baseline, GLIBC_2.36, GLIBCXX_3.4.20, CXXABI_1.3.13, GCC_12.0.0", ""}));
#endif

// A report that does not reach its reader is no pass, as text or as JSON.
TEST_F(QvvalidateTest, ReportThatCannotBeWrittenExitsTwo) {
    // Text and JSON are both tried, as either may fail to reach the reader. On Linux a write to
    // /dev/full fails for want of space, and with buffered output that may show only when the
    // buffer is flushed.
    for (const char* json : {"", "--json "}) {
        // The fixture's helper sends standard output to a file of its own, so the command is built
        // here. There is no cd in it, which is why the error file is named through dir.
        const std::string command = "'" QVVALIDATE_PATH "' " + std::string(json) +
                                    "--include '^file.exports$' '" ECHO_MODULE_PATH "' >/dev/full 2>'" +
                                    (dir / "err.txt").string() + "'";
        const int raw = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2) << json;
        // The whole of standard error is compared: one line, and nothing before or after it.
        EXPECT_EQ(slurp(dir / "err.txt"), "qvvalidate: the report could not be written\n") << json;
    }
}

// A module that moves the process to / as it loads, checked by a path
// relative to the folder it left: the file is still found, and named as
// given; its one fault is the move.
TEST_F(QvvalidateTest, AModuleThatChangesTheWorkingDirectoryIsStillFound) {
    fs::copy_file(CHANGES_DIRECTORY_MODULE_PATH, dir / "Moves.qvp");
    const Ran ran = qvvalidate("--seed 1 --sessions 2 Moves.qvp");
    EXPECT_EQ(ran.status, 1) << ran.out << ran.err;
    const std::string moved = "FAIL lifecycle.process-state loading the module: the working directory changed "
                              "from \"" +
                              fs::canonical(dir).string() + "\" to \"/\"";
    EXPECT_NE(ran.out.find(moved), std::string::npos) << ran.out;
    EXPECT_EQ(ran.out.find("FAIL "), ran.out.rfind("FAIL ")) << ran.out;
    EXPECT_EQ(ran.out.find("no such file"), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find("PASS file.document "), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find("PASS file.loads "), std::string::npos) << ran.out;
    EXPECT_EQ(ran.out.rfind("qvvalidate Moves.qvp: seed 1,", 0), 0u) << ran.out;
}

// A copy that stopped short still loads on Linux; it is refused before it is.
TEST_F(QvvalidateTest, ModuleFileCutShortIsSaidToBe) {
    std::ifstream in(ECHO_MODULE_PATH, std::ios::binary);
    const std::string whole{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Taking 100 bytes off the end hits the section table, which linkers commonly put last in an
    // ELF file. The temporary stream is closed at the end of this statement, so the file is
    // complete before the program opens it.
    std::ofstream(dir / "Cut.qvp", std::ios::binary) << whole.substr(0, whole.size() - 100);
    const Ran ran = qvvalidate("Cut.qvp");
    EXPECT_EQ(ran.status, 2);
    // rfind with position 0 looks at the start only, so this is a prefix test. The byte number
    // depends on the size of the module built, so the text before and after it is checked and the
    // number is not.
    EXPECT_EQ(ran.err.rfind("qvvalidate: Cut.qvp: cut short (the section table ends at byte ", 0), 0u) << ran.err;
    EXPECT_NE(ran.err.find("): copy it again\n"), std::string::npos) << ran.err;
}

// The headers of a 64-bit Windows DLL: this build points to the one that checks it.
TEST_F(QvvalidateTest, WindowsDllIsSentToTheWindowsBuild) {
    // As with the cut copy, the temporary stream closes here, before the run.
    std::ofstream(dir / "Windows.qvp", std::ios::binary) << otherSystemsModule();
    const Ran ran = qvvalidate("Windows.qvp");
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.err, "qvvalidate: Windows.qvp: a Windows DLL: use qvvalidate.exe\n");
}

// Beside its verdict, how a test's run ended, for a CI job to read.
TEST_F(QvvalidateTest, JsonSaysHowEachTestEnded) {
    // A vector, not a fixed table, because the crashing module joins it only in builds where a
    // crash is not taken over by the sanitizer.
    std::vector<std::pair<std::string, std::string>> cases = {{ECHO_MODULE_PATH, "completed"},
                                                              {HANG_MODULE_PATH, "timed-out"}};
#if !defined(QV_CRASHES_ARE_THE_SANITIZERS)
    cases.emplace_back(CRASH_MODULE_PATH, "crashed");
#endif
    for (const auto& [module, ending] : cases) {
        // --timeout 2 bounds the module that hangs; the anchored pattern keeps the run to a single
        // test.
        const Ran ran =
            qvvalidate("--json --seed 1 --sessions 4 --timeout 2 --include '^processing.malformed$' '" + module + "'");
        // parse throws on anything that is not one JSON document, so a stray line on standard
        // output fails the test here.
        const nlohmann::json report = nlohmann::json::parse(ran.out);
        // ASSERT, since the lines below index the first test.
        ASSERT_EQ(report["tests"].size(), 1u) << module;
        EXPECT_EQ(report["tests"][0]["status"], ending) << module;
        // Only a completed run can pass here: timed-out and crashed both come with the verdict
        // FAIL.
        EXPECT_EQ(report["tests"][0]["result"], ending == "completed" ? "PASS" : "FAIL") << module;
        EXPECT_GT(report["tests"][0]["seconds"].get<double>(), 0.0) << module;
    }
}

// With no child to fail, a crash ends the run; its last line names the test.
TEST_F(QvvalidateTest, CrashInProcessNamesTheTestAndWhatItDid) {
#if defined(QV_CRASHES_ARE_THE_SANITIZERS)
    // GTEST_SKIP returns from the test, so the run below is not made in such a build.
    GTEST_SKIP() << "under the sanitizer a crash is its report";
#endif
    const Ran ran = qvvalidate("--in-process --seed 1 --include '^processing.malformed$' " CRASH_MODULE_PATH);
    // Just not zero: a process killed by a signal may reach us as 128 plus the signal's number
    // from the shell, or as -1 from the helper when the shell itself was replaced by the program.
    EXPECT_NE(ran.status, 0);
    // The text stops before the session's number, so the test does not depend on which malformed
    // session brings the crash.
    EXPECT_NE(ran.err.find("qvvalidate: crashed (Segmentation fault) in processing.malformed while plugin \"QV Echo\", "
                           "malformed session "),
              std::string::npos)
        << ran.err;
}

// Several files: each its report, then one in all; the worst status of any.
TEST_F(QvvalidateTest, SeveralFilesGiveAReportEachAndOneInAll) {
    // The order matters: the reports come in the order of the files, the passing module first.
    const std::string files = "'" ECHO_MODULE_PATH "' '" NOTE_NEVER_ENDED_MODULE_PATH "'";
    const Ran text = qvvalidate("--seed 1 --sessions 2 --include '^notes.ended$' " + files);
    EXPECT_EQ(text.status, 1);
    EXPECT_NE(text.out.find("1 passed, 0 failed, 0 warnings, 0 skipped\n"), std::string::npos) << text.out;
    // The second file's summary and the total are searched for as one text, which also proves that
    // they follow each other. The total adds up the files: 1 + 0 passed, 0 + 1 failed.
    EXPECT_NE(text.out.find("0 passed, 1 failed, 0 warnings, 0 skipped\nin all: 1 passed, 1 failed, 0 warnings, "
                            "0 skipped\n"),
              std::string::npos)
        << text.out;

    // The second file alone would give 1; the missing third one raises the status to 2.
    const Ran json = qvvalidate("--json --seed 1 --sessions 2 --include '^notes.ended$' " + files + " missing.qvp");
    EXPECT_EQ(json.status, 2);
    const nlohmann::json reports = nlohmann::json::parse(json.out);
    // A file that could not be checked still has its entry, so the array stays in step with the
    // files given.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0]["module"], ECHO_MODULE_PATH);
    EXPECT_EQ(reports[1]["summary"]["failed"], 1);
    // The same words as on standard error, without the program's name in front.
    EXPECT_EQ(reports[2]["error"], "missing.qvp: no such file");
}

// --junit: a testsuite a module file, a testcase a test, as CI systems read
// it: a failure with its line, a file that could not be checked an error,
// the details' quotes escaped and read back whole; the run prints as ever.
TEST_F(QvvalidateTest, JunitReportsEveryFileAndTestAsCiReadsThem) {
    const Ran ran = qvvalidate(
        "--junit results.xml --seed 1 --sessions 2 --include '^notes' '" NOTE_NEVER_ENDED_MODULE_PATH "' missing.qvp");
    EXPECT_EQ(ran.status, 2);
    EXPECT_NE(ran.out.find("0 passed, 2 failed"), std::string::npos) << ran.out;
    pugi::xml_document xml;
    ASSERT_TRUE(xml.load_file((dir / "results.xml").c_str())) << slurp(dir / "results.xml");
    const pugi::xml_node suites = xml.child("testsuites");
    const pugi::xml_node checked = suites.child("testsuite");
    EXPECT_STREQ(checked.attribute("name").value(), NOTE_NEVER_ENDED_MODULE_PATH);
    EXPECT_EQ(checked.attribute("tests").as_int(), 2);
    EXPECT_EQ(checked.attribute("failures").as_int(), 2);
    const pugi::xml_node ended = checked.find_child_by_attribute("testcase", "name", "notes.ended");
    const std::string message = ended.child("failure").attribute("message").value();
    EXPECT_EQ(message.rfind("plugin \"QV Echo\", well-formed session 0", 0), 0u) << message;
    EXPECT_NE(message.find("(repeat: qvvalidate "), std::string::npos) << message;
    // Each file's cases a class of their own; the failure's text, repeat and all, its body too.
    EXPECT_STREQ(ended.attribute("classname").value(), NOTE_NEVER_ENDED_MODULE_PATH);
    EXPECT_EQ(std::string(ended.child("failure").child_value()), message);
    // The suite's time is the file's wall time, no less than any test's.
    EXPECT_GT(checked.attribute("time").as_double(), 0);
    EXPECT_GE(checked.attribute("time").as_double(), ended.attribute("time").as_double());
    const pugi::xml_node missing = checked.next_sibling("testsuite");
    EXPECT_STREQ(missing.attribute("name").value(), "missing.qvp");
    EXPECT_EQ(missing.attribute("errors").as_int(), 1);
    EXPECT_STREQ(missing.child("testcase").attribute("classname").value(), "missing.qvp");
    EXPECT_STREQ(missing.child("testcase").child("error").attribute("message").value(), "missing.qvp: no such file");
}

// --junit to a place it cannot be written is refused before any test runs.
TEST_F(QvvalidateTest, JunitThatCannotBeWrittenIsRefusedBeforeTheRun) {
    const Ran ran = qvvalidate(
        "--junit no-such-folder/results.xml --seed 1 --sessions 2 --include '^notes' '" NOTE_NEVER_ENDED_MODULE_PATH
        "'");
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.err, "qvvalidate: --junit no-such-folder/results.xml cannot be written\n");
    EXPECT_EQ(ran.out, ""); // no test ran
}

TEST_F(QvvalidateTest, ListAsJsonNamesEveryTestWithItsSummary) {
    // The pattern is open at its end, so it picks both tests of the notes family. The order in
    // which they are listed is checked too.
    const Ran ran = qvvalidate("--list --json --include '^notes'");
    ASSERT_EQ(ran.status, 0);
    const nlohmann::json listed = nlohmann::json::parse(ran.out);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]["name"], "notes.ended");
    EXPECT_EQ(listed[1]["name"], "notes.all-notes-off");
    EXPECT_FALSE(listed[1]["summary"].get<std::string>().empty());
}

TEST_F(QvvalidateTest, JsonCarriesEveryTestAndTheSummary) {
    const Ran ran = qvvalidate("--json --seed 9 --sessions 2 " NOTE_NEVER_ENDED_MODULE_PATH);
    ASSERT_EQ(ran.status, 1);
    const nlohmann::json report = nlohmann::json::parse(ran.out);
    EXPECT_EQ(report["seed"], 9);
    EXPECT_EQ(report["sessions"], 2);
    EXPECT_EQ(report["module"], NOTE_NEVER_ENDED_MODULE_PATH);
    int failed = 0, passed = 0;
    for (const auto& test : report["tests"]) {
        failed += test["result"] == "FAIL";
        passed += test["result"] == "PASS";
        if (test["result"] == "FAIL") {
            EXPECT_TRUE(test["name"] == "notes.ended" || test["name"] == "notes.all-notes-off" ||
                        test["name"] == "calls.prepare")
                << test["name"];
            EXPECT_NE(test["detail"].get<std::string>().find("still on"), std::string::npos);
        }
    }
    EXPECT_EQ(report["summary"]["failed"], failed);
    EXPECT_EQ(report["summary"]["passed"], passed);
    EXPECT_EQ(failed, 3);
}

TEST_F(QvvalidateTest, OnlyFailedPrintsTheFailuresAndTheSummary) {
    const Ran ran = qvvalidate("--only-failed --seed 1 --sessions 2 " NOTE_NEVER_ENDED_MODULE_PATH);
    std::istringstream lines(ran.out);
    std::vector<std::string> kept;
    for (std::string line; std::getline(lines, line);) {
        kept.push_back(line.substr(0, 4));
    }
    // It ends no note, by itself (calls.prepare's sessions, notes.ended) or after all notes off.
    ASSERT_EQ(kept.size(), 5u) << ran.out;
    EXPECT_EQ(kept[1], "FAIL");
    EXPECT_EQ(kept[2], "FAIL");
    EXPECT_EQ(kept[3], "FAIL");
    EXPECT_NE(ran.out.find("3 failed"), std::string::npos);
}

// --only-failed keeps what fails the run, in the JSON too; under --strict a
// warning fails it, so it is kept (a file that keeps its debug information
// warns of it).
TEST_F(QvvalidateTest, OnlyFailedFiltersTheJsonAndKeepsTheWarningsThatFailUnderStrict) {
    const nlohmann::json failed = nlohmann::json::parse(
        qvvalidate("--only-failed --json --seed 1 --sessions 2 " NOTE_NEVER_ENDED_MODULE_PATH).out);
    ASSERT_EQ(failed["tests"].size(), 3u) << failed.dump(2);
    EXPECT_EQ(failed["tests"][0]["result"], "FAIL");
    EXPECT_GT(failed["summary"]["passed"], 20) << "the summary still counts every test";
    const Ran strict =
        qvvalidate("--only-failed --strict --seed 1 --sessions 2 --include '^file\\.' " DEBUG_INFORMATION_MODULE_PATH);
    EXPECT_EQ(strict.status, 1);
    EXPECT_NE(strict.out.find("\nWARN file."), std::string::npos) << strict.out;
    EXPECT_EQ(strict.out.find("\nPASS "), std::string::npos) << strict.out;
}

// Tests side by side give the report they give one after another, in the
// same order; the timed ones, run alone, are left out of the comparison.
TEST_F(QvvalidateTest, JobsGiveTheSameReportInTheSameOrder) {
    const std::string picks = "--seed 4 --sessions 2 --json " NOTE_NEVER_ENDED_MODULE_PATH;
    const nlohmann::json alone = nlohmann::json::parse(qvvalidate(picks).out);
    const nlohmann::json together = nlohmann::json::parse(qvvalidate("--jobs 6 " + picks).out);
    ASSERT_EQ(alone["tests"].size(), together["tests"].size());
    for (std::size_t i = 0; i < alone["tests"].size(); ++i) {
        const nlohmann::json& a = alone["tests"][i];
        const nlohmann::json& b = together["tests"][i];
        EXPECT_EQ(a["name"], b["name"]);
        EXPECT_EQ(a["result"], b["result"]) << a["name"];
        if (!a["name"].get<std::string>().starts_with("cost.") && a["name"] != "file.load-time") {
            EXPECT_EQ(a["detail"], b["detail"]) << a["name"];
        }
    }
    EXPECT_EQ(together["summary"]["failed"], 3);
}

// A plugin that cannot be created fails document.creatable alone: what
// would create one is skipped, pointing there.
TEST_F(QvvalidateTest, ACreationFaultFailsOnceAndSkipsWhatDependsOnIt) {
    const Ran ran = qvvalidate("--seed 1 --sessions 2 --jobs 4 " NOT_CREATABLE_MODULE_PATH);
    EXPECT_EQ(ran.status, 1);
    EXPECT_NE(ran.out.find("\nFAIL document.creatable createInstance(\"QV Echo\", 0, host) answered 0 and no object"),
              std::string::npos)
        << ran.out;
    EXPECT_NE(ran.out.find("\nSKIP notes.ended no plugin can be created: see document.creatable\n"), std::string::npos);
    EXPECT_NE(ran.out.find(" 1 failed, "), std::string::npos) << ran.out;
    std::istringstream lines(ran.out);
    int skipped = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("SKIP ")) {
            EXPECT_TRUE(line.ends_with(" no plugin can be created: see document.creatable")) << line;
            ++skipped;
        }
    }
    EXPECT_GT(skipped, 30); // every test from interfaces on, and those before that create one
}

TEST_F(QvvalidateTest, InProcessGivesTheVerdictsOfTheChildren) {
    // Timings differ from run to run, and so does the first output threads at once spoil: the cost
    // family, the load time and instances.concurrent are left out.
    const std::string picks =
        "--seed 4 --sessions 2 --exclude '^cost\\.' --exclude load-time --exclude concurrent --json ";
    const nlohmann::json children = nlohmann::json::parse(qvvalidate(picks + SHARED_STATE_MODULE_PATH).out);
    const nlohmann::json here =
        nlohmann::json::parse(qvvalidate("--in-process " + picks + SHARED_STATE_MODULE_PATH).out);
    ASSERT_EQ(children["tests"].size(), here["tests"].size());
    for (std::size_t i = 0; i < here["tests"].size(); ++i) {
        EXPECT_EQ(here["tests"][i]["result"], children["tests"][i]["result"]) << here["tests"][i]["name"];
        EXPECT_EQ(here["tests"][i]["detail"], children["tests"][i]["detail"]) << here["tests"][i]["name"];
    }
}

#if !defined(_WIN32)
// SIGTERM in the middle of a test (a hanging one, 60 s allowed) ends its
// child and removes its result file: nothing of the run is left behind.
TEST_F(QvvalidateTest, TerminatedItLeavesNoChildAndNoFile) {
    const fs::path temporary = dir / "tmp";
    fs::create_directory(temporary);
    const std::string variable = "TMPDIR=" + temporary.string();
    std::vector<std::string> words = {QVVALIDATE_PATH, "--seed", "1",         "--sessions", "2",
                                      "--timeout",     "60",     "--include", "malformed",  HANG_MODULE_PATH};
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp = {const_cast<char*>(variable.c_str()), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, QVVALIDATE_PATH, nullptr, nullptr, argv.data(), envp.data()), 0);
    // Until the child's result file is there: the test runs.
    const std::string stem = "qvvalidate-" + std::to_string(pid) + "-";
    const auto leftovers = [&] {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(temporary)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    };
    for (int wait = 0; wait < 1000 && leftovers().empty(); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(leftovers().empty()) << "the child never wrote its file";
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    for (const fs::directory_entry& process : fs::directory_iterator("/proc")) {
        const std::string command = slurp(process.path() / "cmdline");
        EXPECT_EQ(command.find(stem), std::string::npos) << "a child lives on: " << process.path();
    }
}
#endif

TEST_F(QvvalidateTest, AHangIsCutAtTheTimeLimitAndNamed) {
    // One second, the shortest whole limit, keeps this test brief, and the same number has to
    // appear in the message.
    const Ran ran = qvvalidate("--seed 1 --sessions 2 --timeout 1 --include malformed " HANG_MODULE_PATH);
    EXPECT_EQ(ran.status, 1);
    EXPECT_NE(ran.out.find("FAIL processing.malformed did not finish within 1 s while plugin \"QV Echo\", malformed "
                           "session 0"),
              std::string::npos)
        << ran.out;
}

TEST_F(QvvalidateTest, TracesOfOneModuleAgreeAndTheSeedRepeatsThem) {
    // The trace lands in dir through the helper's cd, and stays there for the comparisons below.
    // ASSERT, since without the file these would mean nothing.
    ASSERT_EQ(qvvalidate("--trace a.trace --seed 8 --sessions 3 " ECHO_MODULE_PATH).status, 0);
    ASSERT_EQ(qvvalidate("--trace b.trace --seed 8 --sessions 3 " ECHO_MODULE_PATH).status, 0);
    // Equal byte for byte, which is stricter than what --compare asks.
    EXPECT_EQ(slurp(dir / "a.trace"), slurp(dir / "b.trace"));
    const Ran same = qvvalidate("--compare a.trace b.trace");
    EXPECT_EQ(same.status, 0);
    EXPECT_EQ(same.out, "the traces agree: 3 sessions alike\n");
    // Another module with the same seed and number of sessions: the settings match, so a
    // difference found is one of output.
    ASSERT_EQ(qvvalidate("--trace c.trace --seed 8 --sessions 3 " SPLIT_DEPENDENT_MODULE_PATH).status, 0);
    const Ran differ = qvvalidate("--compare a.trace c.trace");
    // Traces that differ give 1, the status of a failed test, not 2.
    EXPECT_EQ(differ.status, 1);
    EXPECT_NE(differ.out.find("plugin \"QV Echo\" session 0, output "), std::string::npos) << differ.out;
}

} // namespace
