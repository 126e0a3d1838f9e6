#pragma once

#include <stdexcept>
#include <string>

// What stopped a command that was rightly asked for (a server that does not
// answer, a file that cannot be written, a synthesizer that will not
// start), as one line a user can act on: the program exits with exitFailure.
class CommandError : public std::runtime_error {
public:
    explicit CommandError(const std::string& message) : std::runtime_error(message) {}
};
