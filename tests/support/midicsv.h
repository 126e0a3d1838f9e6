#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// Every line of a MIDI file as Debian's midicsv reads it, an independent
// reader, without its line ends; a line of any length whole.
inline std::vector<std::string> midicsvLines(const std::string& path) {
    std::vector<std::string> lines;
    FILE* pipe = popen(("midicsv '" + path + "' 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "midicsv did not start";
        return lines;
    }
    char buffer[4096];
    std::string text;
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        text += buffer;
        if (text.back() != '\n') {
            continue; // the rest of a long line comes next
        }
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        lines.push_back(std::move(text));
        text.clear();
    }
    EXPECT_EQ(pclose(pipe), 0) << "midicsv could not read " << path;
    return lines;
}

// One track (1 the first) as midicsv reads it: its lines without the
// track's start and end.
inline std::vector<std::string> midicsvTrack(const std::string& path, int track) {
    std::vector<std::string> lines;
    const std::string prefix = std::to_string(track) + ", ";
    for (std::string& text : midicsvLines(path)) {
        if (text.rfind(prefix, 0) == 0 && text.find("Start_track") == std::string::npos &&
            text.find("End_track") == std::string::npos) {
            lines.push_back(std::move(text));
        }
    }
    return lines;
}
