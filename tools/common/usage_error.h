#pragma once

#include <stdexcept>
#include <string>

// What the user typed wrong, as one line: a program reports it with
// exitUsage.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};
