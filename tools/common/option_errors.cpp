/*
 * Rewrites the option library's error texts by matching their fixed phrases, so it depends on the
 * library's exact wording; a text that fits no pattern falls through.
 */
#include "tools/common/option_errors.h"

std::string optionErrorInOurWords(const std::string& text) {
    // "Could not convert: --seed = x"
    if (const std::string prefix = "Could not convert: "; text.rfind(prefix, 0) == 0) {
        const std::size_t equals = text.find(" = ");
        if (equals != std::string::npos) {
            return text.substr(prefix.size(), equals - prefix.size()) + " takes a whole number, not \"" +
                   text.substr(equals + 3) + "\"";
        }
    }
    const std::size_t colon = text.find(": ");
    // Only a text that starts with an option name directly followed by ": " goes on; a space
    // before the colon means a sentence, returned untouched.
    if (text.rfind("--", 0) != 0 || colon == std::string::npos || text.find(' ') < colon) {
        return text;
    }
    const std::string option = text.substr(0, colon);
    const std::string what = text.substr(colon + 2);
    if (what.rfind("At Most ", 0) == 0) {
        return option + " is given more than once; it takes one value";
    }
    if (what.size() > 8 && what.compare(what.size() - 8, 8, " missing") == 0) {
        return option + " needs a value";
    }
    // The count starts at index 9, after "At least ", and runs to the next space: "At least 2
    // required" yields "2".
    if (what.rfind("At least ", 0) == 0) {
        return option + " needs " + what.substr(9, what.find(' ', 9) - 9) + " values";
    }
    return option + " " + what;
}
