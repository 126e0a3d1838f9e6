#pragma once

#include <string>

#include <nlohmann/json.hpp>

// The reports of a run (the JSON array, one report a module file) as JUnit
// XML, as CI systems read it: a testsuite a module, a testcase a test, FAIL
// a failure, SKIP skipped, WARN kept in the case's output (a failure under
// --strict), and a module that could not be checked an error. A report's
// "seconds", where it has them, are its file's wall time.
std::string junitXml(const nlohmann::json& reports, bool strict);
