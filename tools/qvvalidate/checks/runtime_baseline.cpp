/*
 * Keeps the highest symbol version allowed for each family and tells whether a needed one goes
 * beyond it. parse() starts from standard() and replaces or adds one entry per item, and
 * exceededBy() looks up the entry of the same family. Both rest on versionOf(), which splits a
 * version into its family and its numbers.
 */
#include "tools/qvvalidate/checks/runtime_baseline.h"

#include <charconv>
#include <optional>

#include "tools/common/usage_error.h"

namespace {

// "GLIBCXX_3.4.30": the family "GLIBCXX_" and its numbers 3, 4, 30.
struct Version {
    std::string family;
    std::vector<int> numbers;
};

std::optional<Version> versionOf(const std::string& text) {
    const std::size_t underscore = text.rfind('_');
    if (underscore == std::string::npos || underscore == 0 || underscore + 1 == text.size()) {
        return std::nullopt;
    }
    Version version{text.substr(0, underscore + 1), {}};
    const char* at = text.data() + underscore + 1;
    const char* end = text.data() + text.size();
    while (at < end) {
        int number = 0;
        const auto [stop, error] = std::from_chars(at, end, number);
        // A number must be followed by a dot or the end, so "GLIBC_PRIVATE" and "GLIBC_2.3x" both
        // give nothing.
        if (error != std::errc() || (stop != end && *stop != '.')) {
            return std::nullopt;
        }
        version.numbers.push_back(number);
        at = stop == end ? end : stop + 1;
    }
    return version;
}

} // namespace

RuntimeBaseline RuntimeBaseline::standard() {
    return {{"GLIBC_2.36", "GLIBCXX_3.4.30", "CXXABI_1.3.13", "GCC_12.0.0"}};
}

RuntimeBaseline RuntimeBaseline::parse(const std::string& text) {
    RuntimeBaseline baseline = standard();
    std::size_t start = 0;
    // With `<=` an empty text or a trailing comma still yields one empty item, which is refused
    // below. After the last real item `start` is one past the size, and the loop ends.
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, comma - start);
        const std::optional<Version> version = versionOf(item);
        if (!version) {
            throw UsageError("--baseline takes symbol versions such as GLIBC_2.31,GLIBCXX_3.4.28, not \"" + item +
                             "\"");
        }
        bool replaced = false;
        for (std::string& standing : baseline.versions) {
            // Read without a test because each standing entry comes from standard() or has already
            // been parsed above.
            if (versionOf(standing)->family == version->family) {
                standing = item;
                replaced = true;
            }
        }
        if (!replaced) {
            baseline.versions.push_back(item);
        }
        start = comma + 1;
    }
    return baseline;
}

std::string RuntimeBaseline::describe() const {
    std::string text;
    for (const std::string& version : versions) {
        text += (text.empty() ? "" : ", ") + version;
    }
    return text;
}

bool RuntimeBaseline::exceededBy(const std::string& needed) const {
    const std::optional<Version> version = versionOf(needed);
    if (!version) {
        // What can't be read as a version never exceeds the baseline, nor does a family with no
        // entry in it.
        return false;
    }
    for (const std::string& standing : versions) {
        const std::optional<Version> allowed = versionOf(standing);
        if (allowed && allowed->family == version->family) {
            // 3.4.9 is thus below 3.4.30, which as text it would not be, and 2.36.1 is above 2.36.
            return version->numbers > allowed->numbers; // number by number, as versions compare
        }
    }
    return false;
}
