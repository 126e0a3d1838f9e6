#pragma once

#include <string>
#include <string_view>
#include <vector>

// One run of a program with a time limit, its standard output sent to our
// standard error so that ours stays the report's.
struct ChildEnd {
    enum class How { Exited, Crashed, TimedOut, NotStarted };
    How how;
    int code;         // exit status, or the signal / exception code
    std::string what; // "segmentation fault", "access violation", ...
};

ChildEnd runChild(const std::string& program, const std::vector<std::string>& arguments, double seconds);

// This program's own file, to run again as a child.
std::string selfPath();

// In the parent: a termination signal (SIGTERM, SIGINT, SIGHUP) ends every
// child running, removes the files noted below, and then ends the run as the
// signal would, so that an interrupted run leaves nothing behind. Where the
// system has no such signals, nothing.
void endChildrenOnTermination();
// A file a child writes, removed should the run be terminated while it is
// noted (at most 64 at once, each path under 512 bytes; others are not).
void noteChildFile(const std::string& path);
void forgetChildFile(const std::string& path);
// This process's id, for names no other process takes.
unsigned long processId();
// In a child: a crash ends the process at once with its code, no dialog or
// debugger; a no-op where the system does that already.
void endQuietlyOnCrash();

// Under --in-process a crash ends the whole run: before it does, one line on
// standard error says "qvvalidate: crashed (what) in <the context set last>".
void reportCrashesOnStandardError();
// "notes.ended while plugin ...": kept in a fixed buffer a crash can read.
void setCrashContext(std::string_view context);
// The context set last, for a crash handler: no allocation, no lock.
const char* crashContext() noexcept;

// What the plugin was handed last, for a crash's line: "the last event sent
// ..." (kept in a fixed buffer a crash can read; empty: none known).
void setLastEvent(std::string_view text) noexcept;
const char* lastEvent() noexcept;
// In a child: a crash first appends one line to the file at `path` (the
// result file): "crash", "a stack overflow" when it is one on Linux (on
// Windows the exception code says so), and the last event sent; then the
// process ends as the crash would.
void noteCrashesIn(const std::string& path);
