/*
 * Reads option values as numbers and builds validators that check their range.
 */
#include "tools/common/option_checks.h"

#include <cmath>

std::optional<double> numberOf(const std::string& text) {
    try {
        std::size_t used = 0;
        const double value = std::stod(text, &used);
        // stod stops at the first character it cannot use: "12x" gives 12 with used at 2 of 3, and
        // is refused. Its exceptions, for no number or one out of range, also end as nothing.
        if (used == text.size() && std::isfinite(value)) {
            return value;
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

CLI::Validator numberFrom(double low, double high, const std::string& rule, bool whole, bool quoted) {
    return CLI::Validator(
        [=](std::string& text) {
            const std::optional<double> value = numberOf(text);
            if (!value) {
                return std::string(whole ? "takes a whole number" : "takes a number") + ", not \"" + text + "\"";
            }
            if (whole && *value != std::floor(*value)) {
                return "takes a whole number, not \"" + text + "\"";
            }
            // Both bounds are allowed, and an empty string tells the library that the value
            // passed.
            if (*value >= low && *value <= high) {
                return std::string();
            }
            return rule + (quoted ? ", not \"" + text + "\"" : "");
        },
        "");
}
