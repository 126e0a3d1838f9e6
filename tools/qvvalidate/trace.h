#pragma once

#include <iosfwd>
#include <string>

#include "tools/qvvalidate/check.h"

// The output streams of a seeded set of sessions, as text that two builds
// of one module (its Linux and its Windows file) should both write:
//   qvvalidate trace 1
//   seed N
//   sessions N
//   session PLUGIN-ID INDEX deterministic|non-deterministic
//   FRAME PIN HEX-BYTES          one line per output
// Throws HostError when the module cannot be loaded.
void writeTrace(const ValidationSettings& settings, std::ostream& out);

struct TraceComparison {
    bool comparable = true; // false: unreadable, or made with other seeds
    bool agree = false;
    std::string report; // one line
};
TraceComparison compareTraces(std::istream& a, std::istream& b);
