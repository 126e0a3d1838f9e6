#pragma once

#include <filesystem>
#include <string>

// Paths travel as UTF-8 strings; these make them the system's paths and
// back (on Windows std::string would be taken in the ANSI code page).
inline std::filesystem::path utf8Path(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}
