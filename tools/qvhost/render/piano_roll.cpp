/*
 * Builds the whole SVG as one string. Each lane's events are first paired into notes, because the
 * range of pitches found there, with the length in seconds, fixes the layout that the drawing
 * functions share. Those functions only append to the string. Later SVG elements paint over
 * earlier ones, so the order is background, keyboard rows, grid, then lanes.
 */
#include "tools/qvhost/render/piano_roll.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "midi/midi1.h"

namespace midi1 = gmpi::midi1;

namespace {

// Times are in seconds. While a note is still open its end equals its start.
struct Note {
    double start;
    double end;
    int note;
    int velocity;
};

// Pairs note-ons with their note-offs per channel and note.
std::vector<Note> notesOf(std::span<const TimedMidi> events, double lengthSeconds) {
    // The events are a read-only view, so a copy is sorted. The stable sort keeps events at one
    // time in their given order, which matters when a note-off and a new note-on of the same key
    // coincide.
    std::vector<TimedMidi> sorted(events.begin(), events.end());
    std::stable_sort(sorted.begin(), sorted.end(), byTime);
    std::map<int, Note> open;
    std::vector<Note> notes;
    for (const TimedMidi& event : sorted) {
        const bool on = midi1::isNoteOn(event.bytes);
        const bool off = midi1::isNoteOff(event.bytes);
        if (!on && !off) {
            continue;
        }
        // The channel sits above the low eight bits: channel index 2 and note 60 give 2 * 256 + 60
        // = 572, so equal notes on different channels stay apart.
        const int key = (midi1::channelOf(event.bytes) << 8) | midi1::noteOf(event.bytes);
        // A note-on also closes a note still open on its key, so a key struck twice without a
        // release gives two notes end to end. A note-off with nothing open is dropped.
        if (auto found = open.find(key); found != open.end()) {
            found->second.end = event.seconds;
            notes.push_back(found->second);
            open.erase(found);
        }
        if (on) {
            open[key] = {event.seconds, event.seconds, midi1::noteOf(event.bytes), midi1::velocityOf(event.bytes)};
        }
    }
    // Keys never released are drawn to the end of the roll.
    for (auto& [key, note] : open) {
        note.end = lengthSeconds;
        notes.push_back(note);
    }
    return notes;
}

// Every argument arrives as a double, so patterns need floating-point conversions, with %.0f for
// whole numbers. Callers pad with zeros, since printf ignores surplus arguments. Output past 255
// characters would be cut, so names and colours are appended outside it.
std::string format(const char* pattern, double a, double b, double c, double d) {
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

// Where things go on the roll: time across, notes down.
struct Layout {
    static constexpr double rowHeight = 7.0;
    static constexpr double left = 40.0;
    static constexpr double right = 10.0;
    static constexpr double top = 40.0;
    double pixelsPerSecond;
    int low;  // the lowest note shown
    int high; // the highest
    double width;
    double height;

    double x(double seconds) const { return left + seconds * pixelsPerSecond; }
    // Higher notes sit nearer the top: with high at 74, note 72 is at 40 + 2 * 7 = 54.
    double y(int note) const { return top + (high - note) * rowHeight; }
};

bool isBlackKey(int note) {
    const int pitch = note % 12;
    return pitch == 1 || pitch == 3 || pitch == 6 || pitch == 8 || pitch == 10;
}

// The rows of the black keys shaded, each C named.
void drawKeyboard(std::string& svg, const Layout& at) {
    for (int note = at.low; note <= at.high; ++note) {
        if (isBlackKey(note)) {
            svg += format("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#efefeb\"/>\n",
                          Layout::left, at.y(note), at.width - Layout::left - Layout::right, Layout::rowHeight);
        }
        if (note % 12 == 0) {
            // Note 60 gives 60 / 12 - 1 = 4, so it is labelled C4. SVG places text by its
            // baseline, hence the added row height.
            svg += format("<text x=\"4\" y=\"%.1f\" fill=\"#777\">C%.0f</text>\n", at.y(note) + Layout::rowHeight,
                          note / 12 - 1.0, 0, 0);
        }
    }
}

// Bar lines by the time signatures, beat lines by the tempo map where they
// are at least four pixels apart.
void drawGrid(std::string& svg, const Layout& at, const TempoMap& tempo, const std::vector<TimeSignature>& signatures,
              double lengthSeconds) {
    const auto line = [&](double seconds, bool bar) {
        svg += format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" ", at.x(seconds), Layout::top,
                      at.x(seconds), at.height - 10);
        svg += bar ? "stroke=\"#999\" stroke-width=\"1\"/>\n" : "stroke=\"#ddd\" stroke-width=\"0.5\"/>\n";
    };
    const double lastBeat = tempo.beatAt(lengthSeconds);
    const std::vector<double> bars = barStarts(signatures, lastBeat);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const double barSeconds = tempo.secondsAt(bars[i]);
        // The tolerance keeps a bar line that falls on the very end from being lost to rounding.
        if (barSeconds > lengthSeconds + 1e-9) {
            break;
        }
        line(barSeconds, true);
        const double end = i + 1 < bars.size() ? bars[i + 1] : lastBeat;
        // Beats are counted from the bar's own start, beginning one in because the bar line is
        // already there. The tolerance stops a beat line from landing on the next bar line: a bar
        // from 4 to 8 gets 5, 6 and 7.
        for (double beat = bars[i] + 1; beat < end - 1e-9; beat += 1) {
            const double beatSeconds = tempo.secondsAt(beat);
            // Spacing is measured for each beat, so a fast passage can lose its beat lines while a
            // slower one keeps them. At 120 BPM a beat is 0.5 s and needs at least 8 pixels a
            // second.
            if (beatSeconds <= lengthSeconds &&
                (tempo.secondsAt(beat) - tempo.secondsAt(beat - 1)) * at.pixelsPerSecond >= 4) {
                line(beatSeconds, false);
            }
        }
    }
}

// Each lane's legend and notes, velocity as shade; lanes over each other in order.
void drawLanes(std::string& svg, const Layout& at, const std::vector<PianoRollLane>& lanes,
               const std::vector<std::vector<Note>>& laneNotes) {
    double legend = Layout::left;
    for (std::size_t lane = 0; lane < lanes.size(); ++lane) {
        svg += format("<rect x=\"%.1f\" y=\"22\" width=\"12\" height=\"%.1f\" ", legend, Layout::rowHeight, 0, 0) +
               "fill=\"" + lanes[lane].colour + "\"/>\n";
        svg += format("<text x=\"%.1f\" y=\"%.1f\">", legend + 16, 22 + Layout::rowHeight, 0, 0) +
               escaped(lanes[lane].name) + "</text>\n";
        // The text width is estimated at 7 pixels a byte: "input" advances the legend by 24 + 35 =
        // 59.
        legend += 24 + 7.0 * static_cast<double>(lanes[lane].name.size());
        for (const Note& note : laneNotes[lane]) {
            // Even the softest note keeps 30% of the lane's opacity; velocity 64 gets about 65%.
            const double shade = lanes[lane].opacity * (0.3 + 0.7 * note.velocity / 127.0);
            // At least one pixel wide, so very short notes stay visible; one pixel less than the
            // row leaves a gap between neighbouring pitches.
            svg += format("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" rx=\"1\" ", at.x(note.start),
                          at.y(note.note), std::max(1.0, at.x(note.end) - at.x(note.start)), Layout::rowHeight - 1);
            svg += "fill=\"" + lanes[lane].colour + "\"" + format(" fill-opacity=\"%.2f\"/>\n", shade, 0, 0, 0);
        }
    }
}

} // namespace

std::string pianoRollSvg(const std::string& title, const std::vector<PianoRollLane>& lanes, const TempoMap& tempo,
                         const std::vector<TimeSignature>& signatures, double lengthSeconds) {
    std::vector<std::vector<Note>> laneNotes;
    // The range starts inverted so that the first note sets both ends. If it is still inverted
    // after all lanes, there were no notes and a default octave is shown.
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
    Layout at;
    // 64 pixels a beat at 120 BPM, less when that would be too wide.
    at.pixelsPerSecond =
        std::min(128.0, (pianoRollMaxWidth - Layout::left - Layout::right) / std::max(lengthSeconds, 1e-3));
    // Two spare rows on each side, kept within MIDI's 0 to 127.
    at.low = std::max(0, low - 2);
    at.high = std::min(127, high + 2);
    at.width = std::ceil(Layout::left + lengthSeconds * at.pixelsPerSecond + Layout::right);
    // Both ends of the range count as rows: 58 to 74 is 17 rows, giving 40 + 119 + 10 = 169.
    at.height = Layout::top + (at.high - at.low + 1) * Layout::rowHeight + 10;

    std::string svg = format("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
                             "viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\" font-size=\"11\">\n",
                             at.width, at.height, at.width, at.height);
    svg += format("<rect width=\"%.0f\" height=\"%.0f\" fill=\"#fcfcfa\"/>\n", at.width, at.height, 0, 0);
    svg += "<text x=\"" + format("%.0f", Layout::left, 0, 0, 0) + "\" y=\"14\" font-weight=\"bold\">" + escaped(title) +
           "</text>\n";
    drawKeyboard(svg, at);
    drawGrid(svg, at, tempo, signatures, lengthSeconds);
    drawLanes(svg, at, lanes, laneNotes);
    svg += "</svg>\n";
    return svg;
}
