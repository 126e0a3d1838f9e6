#include "tools/qvvalidate/junit_report.h"

#include <cstdio>

namespace {

// Text for an attribute or element: the five characters XML reserves
// escaped, and control characters (which XML 1.0 cannot hold) as U+FFFD.
std::string escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                out += "\xEF\xBF\xBD";
            } else {
                out += c;
            }
        }
    }
    return out;
}

std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// Each module file's cases are a class of their own (its path as given), so
// that the same test of two files never collides in a CI's report; a
// failure's text is its body too (its lines and its repeat command), where
// CI systems show it whole.
std::string suite(const nlohmann::json& report, bool strict) {
    const std::string module = report.value("module", std::string("?"));
    const std::string className = escaped(module);
    if (report.contains("error")) {
        const std::string error = escaped(report["error"].get<std::string>());
        return "  <testsuite name=\"" + className + "\" tests=\"1\" failures=\"0\" errors=\"1\" skipped=\"0\">\n" +
               "    <testcase name=\"load\" classname=\"" + className + "\"><error message=\"" + error + "\">" + error +
               "</error></testcase>\n  </testsuite>\n";
    }
    int failures = 0, skipped = 0;
    double total = 0;
    std::string cases;
    for (const nlohmann::json& test : report["tests"]) {
        const std::string result = test["result"].get<std::string>();
        const std::string detail = test["detail"].get<std::string>();
        const double time = test["seconds"].get<double>();
        total += time;
        cases += "    <testcase name=\"" + escaped(test["name"].get<std::string>()) + "\" classname=\"" + className +
                 "\" time=\"" + seconds(time) + "\"";
        if (result == "FAIL" || (strict && result == "WARN")) {
            ++failures;
            cases += "><failure message=\"" + escaped(detail) + "\" type=\"" + result + "\">" + escaped(detail) +
                     "</failure></testcase>\n";
        } else if (result == "SKIP") {
            ++skipped;
            cases += "><skipped message=\"" + escaped(detail) + "\"/></testcase>\n";
        } else if (result == "WARN") {
            cases += "><system-out>WARN " + escaped(detail) + "</system-out></testcase>\n";
        } else {
            cases += "/>\n";
        }
    }
    // The file's wall time: tests that ran side by side (--jobs) add up to more.
    const double wall = report.contains("seconds") ? report["seconds"].get<double>() : total;
    return "  <testsuite name=\"" + className + "\" tests=\"" + std::to_string(report["tests"].size()) +
           "\" failures=\"" + std::to_string(failures) + "\" errors=\"0\" skipped=\"" + std::to_string(skipped) +
           "\" time=\"" + seconds(wall) + "\">\n" + cases + "  </testsuite>\n";
}

} // namespace

std::string junitXml(const nlohmann::json& reports, bool strict) {
    std::string suites;
    double wall = 0;
    for (const nlohmann::json& report : reports) {
        suites += suite(report, strict);
        wall += report.value("seconds", 0.0);
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"qvvalidate\" time=\"" + seconds(wall) +
           "\">\n" + suites + "</testsuites>\n";
}
