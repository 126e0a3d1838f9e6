#pragma once

#include <cstdio>
#include <cstdlib>

// A fuzz target's assertion: says what failed, where, and ends the run, so
// that libFuzzer keeps the input as a finding (in every build type).
inline void fuzzCheckAt(bool condition, const char* what, int line) {
    if (!condition) {
        std::fprintf(stderr, "check failed at line %d: %s\n", line, what);
        std::abort();
    }
}
#define check(condition) fuzzCheckAt((condition), #condition, __LINE__)

// QV_FUZZ_TRACE=1 prints every event and output, to read a finding by.
bool fuzzTracing();
