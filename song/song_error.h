#pragma once

#include <stdexcept>
#include <string>

// What is wrong with a MIDI file, or with a song that a file cannot hold, as
// one line a user can act on.
class SongError : public std::runtime_error {
public:
    explicit SongError(const std::string& message) : std::runtime_error(message) {}
};

// A file whose music lasts longer than its reader was asked to accept.
class SongTooLong : public SongError {
public:
    SongTooLong(const std::string& message, double seconds) : SongError(message), length(seconds) {}
    // When its last event sounds.
    double seconds() const { return length; }

private:
    double length;
};
