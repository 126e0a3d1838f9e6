#pragma once

#include <chrono>
#include <cstdio>
#include <string>

// A progress line for a long job, on standard error and only when that is a
// terminal: shown once the job has run for a second, redrawn at most ten
// times a second, erased when the job ends or this object goes.
class Progress {
public:
    explicit Progress(std::FILE* terminal = stderr);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // What runs, and how much of it is done, from 0 to 1.
    void update(const char* what, double done);
    void finish();

private:
    std::FILE* terminal; // null when standard error is not one
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point drawn;
    bool shown = false;
};
