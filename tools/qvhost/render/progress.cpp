/*
 * Rewrites one terminal line in place; a null stream turns updates into no-ops, and the shown flag
 * makes finish harmless to repeat.
 */
#include "tools/qvhost/render/progress.h"

#include <algorithm>
#include <cmath>

#include <unistd.h>

Progress::Progress(std::FILE* stream)
        : terminal(isatty(fileno(stream)) != 0 ? stream : nullptr), started(std::chrono::steady_clock::now()) {}

Progress::~Progress() { finish(); }

void Progress::update(const char* what, double done) {
    if (terminal == nullptr) {
        return;
    }
    using namespace std::chrono_literals;
    const auto now = std::chrono::steady_clock::now();
    // The last draw time means nothing until a line has been shown, so that is checked first.
    if (now - started < 1s || (shown && now - drawn < 100ms)) {
        return;
    }
    // Rounded down, so 99.9% reads 99 and 100 appears only when done.
    const int percent = static_cast<int>(std::floor(std::clamp(done, 0.0, 1.0) * 100));
    std::fprintf(terminal, "\rqvhost: %s %3d%%", what, percent);
    std::fflush(terminal);
    shown = true;
    drawn = now;
}

void Progress::finish() {
    if (shown) {
        std::fputs("\r\033[K", terminal); // the line erased: the summary follows on stdout
        std::fflush(terminal);
        shown = false;
    }
}
