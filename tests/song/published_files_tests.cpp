// Every published MIDI file the tests fetch (Debian's openttd-openmsx and mma
// packages), read by our reader and by Debian's midicsv, an independent
// reader: the same messages at the same ticks, track by track.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "song/midi_file_reader.h"
#include "tests/support/midicsv.h"

namespace {

namespace fs = std::filesystem;

// A message as midicsv writes its line: "2, 480, Note_on_c, 0, 60, 100".
std::string csvLine(std::size_t track, std::int64_t tick, const gmpi::midi::MessageBytes& m) {
    std::string line = std::to_string(track) + ", " + std::to_string(tick) + ", ";
    const auto n = [&](std::size_t i) { return std::to_string(m[i]); };
    const std::string channel = m.size() > 0 ? std::to_string(m[0] & 0x0F) : "";
    // The high half of the status byte picks the name, so 0x93 is matched as 0x90 and its channel,
    // 3, is printed counting from 0.
    switch (m[0] & 0xF0) {
    case 0x80: return line + "Note_off_c, " + channel + ", " + n(1) + ", " + n(2);
    // A note-on of velocity 0 keeps this name and is not turned into a note-off, so the comparison
    // sees the message as it was stored.
    case 0x90: return line + "Note_on_c, " + channel + ", " + n(1) + ", " + n(2);
    case 0xA0: return line + "Poly_aftertouch_c, " + channel + ", " + n(1) + ", " + n(2);
    case 0xB0: return line + "Control_c, " + channel + ", " + n(1) + ", " + n(2);
    case 0xC0: return line + "Program_c, " + channel + ", " + n(1);
    case 0xD0: return line + "Channel_aftertouch_c, " + channel + ", " + n(1);
    // Two 7-bit halves, the low one first: data bytes 0x00 0x40 give 0 | 64 << 7 = 8192, the
    // centre.
    case 0xE0: return line + "Pitch_bend_c, " + channel + ", " + std::to_string(m[1] | m[2] << 7);
    default: break;
    }
    // The length leaves out the leading status byte, and the loop skips it too: F0 43 12 F7 ends
    // as "System_exclusive, 3, 67, 18, 247".
    line += "System_exclusive, " + std::to_string(m.size() - 1);
    for (std::size_t i = 1; i < m.size(); ++i) {
        line += ", " + n(i);
    }
    return line;
}

std::vector<std::string> ours(const std::string& path) {
    const MidiSong song = readMidiFile(path);
    std::vector<std::string> lines;
    for (std::size_t t = 0; t < song.tracks.size(); ++t) {
        for (const TimedMidi& event : song.tracks[t].events) {
            // Tracks are numbered from 1 in midicsv's lines but from 0 in the vector.
            lines.push_back(csvLine(t + 1, event.tick, event.bytes));
        }
    }
    return lines;
}

// midicsv's lines of channel messages and system exclusive, track after track.
std::vector<std::string> midicsvs(const std::string& path) {
    std::vector<std::string> lines;
    for (std::string& line : midicsvLines(path)) {
        // Skips the track and tick fields: in "2, 480, Note_on_c, 0, 60, 100" the second separator
        // is at 6, so the name starts at 8 and runs to the next comma.
        const std::size_t type = line.find(", ", line.find(", ") + 2) + 2;
        const std::string kind = line.substr(type, line.find(',', type) - type);
        // Channel messages are the names ending in _c; lines such as Start_track or Tempo have no
        // counterpart in ours and would break the comparison.
        if (kind.ends_with("_c") || kind == "System_exclusive") {
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

TEST(PublishedFilesTest, EveryMessageAtItsTickAsMidicsvReadsIt) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(QV_MUSIC_DIR)) {
        std::string extension = entry.path().extension().string();
        // Lower case lets names ending in .MID count as well; the lambda takes unsigned char
        // because tolower is undefined for negative values.
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (entry.is_regular_file() && (extension == ".mid" || extension == ".midi")) {
            files.push_back(entry.path().string());
        }
    }
    // Directory iteration has no set order; sorting makes failures come in the same order on each
    // run.
    std::sort(files.begin(), files.end());
    // Without a least count, an empty directory would pass with nothing compared.
    ASSERT_GE(files.size(), 50u) << "the published music is missing from " << QV_MUSIC_DIR;
    for (const std::string& file : files) {
        EXPECT_EQ(ours(file), midicsvs(file)) << file;
    }
}

} // namespace
