/*
 * Draws lanes of MIDI events as one SVG string. Each lane's events are first paired into notes,
 * because the pitch range over all lanes fixes the height and the vertical mapping before anything
 * is drawn. The elements are then appended back to front: background, title, key rows, bar and
 * beat lines, then each lane's legend entry and notes. Positions in beats go through the tempo map
 * to seconds, and one scale takes seconds to pixels.
 */
#include "tools/piano_roll.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace {

// Times are in seconds; the channel matters only for pairing and is not kept.
struct Note {
    double start;
    double end;
    int note;
    int velocity;
};

// Pairs note-ons with their note-offs per channel and note.
std::vector<Note> notesOf(const std::vector<TimedMidi>& events, double lengthSeconds) {
    std::vector<TimedMidi> sorted = events;
    // Stable, so events at one time keep their given order: a note-off listed before a note-on of
    // the same key still ends the older note.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TimedMidi& a, const TimedMidi& b) { return a.seconds < b.seconds; });
    std::map<int, Note> open;
    std::vector<Note> notes;
    for (const TimedMidi& event : sorted) {
        // Shorter messages, such as program changes, have no third byte to read below.
        if (event.bytes.size() < 3) {
            continue;
        }
        const int status = event.bytes[0] & 0xF0;
        // Channel nibble and note in one number: nibble 2 with note 60 gives 2 * 256 + 60 = 572.
        const int key = ((event.bytes[0] & 0x0F) << 8) | event.bytes[1];
        const bool on = status == 0x90 && event.bytes[2] > 0;
        const bool off = status == 0x80 || (status == 0x90 && event.bytes[2] == 0);
        // A note-on for a key already open also ends the older note here, so `open` holds at most
        // one note per key.
        if (on || off) {
            if (auto found = open.find(key); found != open.end()) {
                found->second.end = event.seconds;
                notes.push_back(found->second);
                open.erase(found);
            }
        }
        if (on) {
            open[key] = {event.seconds, event.seconds, event.bytes[1], event.bytes[2]};
        }
    }
    // Notes that get no note-off last to the end of the picture.
    for (auto& [key, note] : open) {
        note.end = lengthSeconds;
        notes.push_back(note);
    }
    return notes;
}

std::string format(const char* pattern, double a, double b, double c, double d) {
    // Output is cut at 255 characters, so names and colours of unknown length are appended
    // outside. Patterns may take doubles only; printf ignores the arguments they leave over.
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, pattern, a, b, c, d);
    return buffer;
}

// Text for an SVG text node.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

std::string pianoRollSvg(const std::string& title, const std::vector<PianoRollLane>& lanes, const TempoMap& tempo,
                         const std::vector<TimeSignature>& signatures, double lengthSeconds) {
    constexpr double rowHeight = 7.0;
    constexpr double left = 40.0;
    constexpr double right = 10.0;
    constexpr double top = 40.0;
    // 64 pixels a beat at 120 BPM, less when that would be too wide.
    const double pixelsPerSecond =
        std::min(128.0, (pianoRollMaxWidth - left - right) / std::max(lengthSeconds, 1e-3));

    std::vector<std::vector<Note>> laneNotes;
    // Starting the wrong way round leaves low above high when no lane has a note, which selects
    // the octave from 60 to 72 below.
    int low = 127;
    int high = 0;
    for (const PianoRollLane& lane : lanes) {
        laneNotes.push_back(notesOf(lane.events, lengthSeconds));
        for (const Note& note : laneNotes.back()) {
            low = std::min(low, note.note);
            high = std::max(high, note.note);
        }
    }
    if (low > high) {
        low = 60;
        high = 72;
    }
    // Two spare rows on each side, within MIDI's 0 to 127: notes from 60 to 72 give rows 58 to 74,
    // 17 in all.
    low = std::max(0, low - 2);
    high = std::min(127, high + 2);

    const double width = std::ceil(left + lengthSeconds * pixelsPerSecond + right);
    const double height = top + (high - low + 1) * rowHeight + 10;
    const auto x = [&](double seconds) { return left + seconds * pixelsPerSecond; };
    // The highest note is the top row: with high at 74, note 74 is at 40 and note 60 at 40 + 14 *
    // 7 = 138.
    const auto y = [&](int note) { return top + (high - note) * rowHeight; };

    std::string svg = format("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
                             "viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\" font-size=\"11\">\n",
                             width, height, width, height);
    svg += format("<rect width=\"%.0f\" height=\"%.0f\" fill=\"#fcfcfa\"/>\n", width, height, 0, 0);
    svg += "<text x=\"" + format("%.0f", left, 0, 0, 0) + "\" y=\"14\" font-weight=\"bold\">" + escaped(title) + "</text>\n";
    for (int note = low; note <= high; ++note) {
        // The black keys, counted in semitones from C.
        if (note % 12 == 1 || note % 12 == 3 || note % 12 == 6 || note % 12 == 8 || note % 12 == 10) {
            svg += format("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#efefeb\"/>\n", left, y(note),
                          width - left - right, rowHeight);
        }
        if (note % 12 == 0) {
            svg += format("<text x=\"4\" y=\"%.1f\" fill=\"#777\">C%.0f</text>\n", y(note) + rowHeight, note / 12 - 1.0,
                          0, 0);
        }
    }
    const auto line = [&](double seconds, bool bar) {
        svg += format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" ", x(seconds), top, x(seconds), height - 10);
        svg += bar ? "stroke=\"#999\" stroke-width=\"1\"/>\n" : "stroke=\"#ddd\" stroke-width=\"0.5\"/>\n";
    };
    const double lastBeat = tempo.beatAt(lengthSeconds);
    const std::vector<double> bars = barStarts(signatures, lastBeat);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const double barSeconds = tempo.secondsAt(bars[i]);
        // The tolerance keeps a bar line that rounding puts just past the end.
        if (barSeconds > lengthSeconds + 1e-9) {
            break;
        }
        line(barSeconds, true);
        // Beat lines where they are at least four pixels apart.
        const double end = i + 1 < bars.size() ? bars[i + 1] : lastBeat;
        // A bar from beat 4 to 8 gets lines at 5, 6 and 7; the tolerance stops a beat line from
        // doubling the next bar's.
        for (double beat = bars[i] + 1; beat < end - 1e-9; beat += 1) {
            const double beatSeconds = tempo.secondsAt(beat);
            if (beatSeconds <= lengthSeconds &&
                (tempo.secondsAt(beat) - tempo.secondsAt(beat - 1)) * pixelsPerSecond >= 4) {
                line(beatSeconds, false);
            }
        }
    }
    double legend = left;
    for (std::size_t lane = 0; lane < lanes.size(); ++lane) {
        svg += format("<rect x=\"%.1f\" y=\"22\" width=\"12\" height=\"%.1f\" ", legend, rowHeight, 0, 0) + "fill=\"" +
               lanes[lane].colour + "\"/>\n";
        svg += format("<text x=\"%.1f\" y=\"%.1f\">", legend + 16, 22 + rowHeight, 0, 0) + escaped(lanes[lane].name) +
               "</text>\n";
        // Room for the swatch and about 7 pixels a byte of the name: four letters advance by 52.
        legend += 24 + 7.0 * static_cast<double>(lanes[lane].name.size());
        for (const Note& note : laneNotes[lane]) {
            // Velocity 127 gives the lane's full opacity, 64 about 0.65 of it; the 0.3 keeps soft
            // notes visible.
            const double shade = lanes[lane].opacity * (0.3 + 0.7 * note.velocity / 127.0);
            svg += format("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" rx=\"1\" ", x(note.start), y(note.note),
                          std::max(1.0, x(note.end) - x(note.start)), rowHeight - 1);
            svg += "fill=\"" + lanes[lane].colour + "\"" + format(" fill-opacity=\"%.2f\"/>\n", shade, 0, 0, 0);
        }
    }
    svg += "</svg>\n";
    return svg;
}
