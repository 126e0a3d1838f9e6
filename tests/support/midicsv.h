#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// One track (1 the first) of a MIDI file as Debian's midicsv reads it, an
// independent reader: its lines without the track's start and end.
inline std::vector<std::string> midicsvTrack(const std::string& path, int track) {
    std::vector<std::string> lines;
    FILE* pipe = popen(("midicsv '" + path + "' 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "midicsv did not start";
        return lines;
    }
    char line[4096];
    const std::string prefix = std::to_string(track) + ", ";
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        if (text.rfind(prefix, 0) == 0 && text.find("Start_track") == std::string::npos &&
            text.find("End_track") == std::string::npos) {
            lines.push_back(text);
        }
    }
    EXPECT_EQ(pclose(pipe), 0) << "midicsv could not read " << path;
    return lines;
}
