#pragma once

#include <stdexcept>
#include <string>

// Everything a host can find wrong with a module file or with what it was
// asked to do, as one line a user can act on.
class HostError : public std::runtime_error {
public:
    explicit HostError(const std::string& message) : std::runtime_error(message) {}
};
