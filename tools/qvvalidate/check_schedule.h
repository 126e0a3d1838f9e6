#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "tools/qvvalidate/check.h"
#include "tools/qvvalidate/runner.h"

// How a run's checks are scheduled: up to `jobs` at once, each by `run`
// (in a child, or here), their results handed to `report` in the checks'
// order as each becomes known. The checks whose traits say timed or
// needs threads run alone, after the others of their stretch, so that no
// other check's load skews a time or keeps threads from running side by
// side. document.creatable runs first: when it fails, every check whose
// traits say it creates plugins is skipped with a line pointing there
// instead of failing for the same reason. A real-time offence that another check's
// sessions met fails realtime.processing, reported after them.
void runSchedule(std::span<const Check* const> checks, int jobs, const std::function<TestResult(const Check&)>& run,
                 const std::function<void(const TestResult&)>& report);
