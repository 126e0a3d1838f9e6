#pragma once

#include <algorithm>
#include <cctype>
#include <string>

// ASCII letters in lower case, for names compared in any case.
inline std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}
