#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "tools/qvvalidate/check.h"
#include "tools/qvvalidate/runner.h"

// How a run's checks are scheduled: up to `jobs` at once, each by `run`
// (in a child, or here), their results handed to `report` in the checks'
// order as each becomes known. The timed checks (cost.*, file.load-time)
// run alone, after the others of their stretch, so that no other check's
// load skews them. document.creatable runs first: when it fails, every
// check that creates a plugin is skipped with a line pointing there instead
// of failing for the same reason. A real-time offence that another check's
// sessions met fails realtime.processing, reported after them.
void runSchedule(std::span<const Check* const> checks, int jobs, const std::function<TestResult(const Check&)>& run,
                 const std::function<void(const TestResult&)>& report);

// Whether the check's verdict is a time and wants the machine to itself.
bool isTimed(std::string_view name);
// Whether the check creates plugins of the document, so that a failed
// document.creatable leaves nothing for it to say.
bool createsPlugins(std::string_view name);
