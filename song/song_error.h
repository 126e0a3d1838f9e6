#pragma once

#include <stdexcept>
#include <string>

// What is wrong with a MIDI file, or with a song that a file cannot hold, as
// one line a user can act on.
class SongError : public std::runtime_error {
public:
    explicit SongError(const std::string& message) : std::runtime_error(message) {}
};
