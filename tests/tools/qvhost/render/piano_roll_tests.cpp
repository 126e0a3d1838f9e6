/*
 * Checks the SVG that pianoRollSvg returns as plain text, without parsing XML: bar lines and notes
 * are counted by the attributes they are written with, and the width is read from the first width
 * attribute. A change in how the drawing formats those attributes therefore fails these tests even
 * when the picture looks the same.
 */
#include "tools/qvhost/render/piano_roll.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// Seven is the length of the searched text; stod stops at the closing quote.
double widthOf(const std::string& svg) { return std::stod(svg.substr(svg.find("width=\"") + 7)); }

const std::string barLine = "stroke=\"#999\"";

TEST(PianoRollTest, BarLinesFollowTheTimeSignatures) {
    // Two bars of 4/4 at 120 BPM (4 s), then 3/4 to the end at 10 s: lines at beats 0, 4, 8, 11, 14, 17, 20.
    const std::vector<TimedMidi> notes = {{0.0, {0x90, 60, 100}}, {9.0, {0x80, 60, 0}}};
    const std::string svg =
        pianoRollSvg("title", {{"input", "#000", 1.0, notes}}, TempoMap(120), {{0, 4, 4}, {8, 3, 4}}, 10.0);
    EXPECT_EQ(count(svg, barLine), 7u);
}

TEST(PianoRollTest, LongPieceStaysWithinTheWidestRollAndKeepsShortNotesVisible) {
    std::vector<TimedMidi> notes;
    // At the 128 pixels a second of a short piece, 3600 s would need 460800 pixels, so the scale
    // has to shrink, and each 10 ms note with it.
    for (int k = 0; k < 3600; ++k) {
        notes.push_back({k * 1.0, {0x90, 60, 100}});
        notes.push_back({k * 1.0 + 0.01, {0x80, 60, 0}});
    }
    const std::string svg =
        pianoRollSvg("an hour", {{"arpeggio", "#d9531e", 1.0, notes}}, TempoMap(120), {{0, 4, 4}}, 3600);
    EXPECT_LE(widthOf(svg), pianoRollMaxWidth);
    EXPECT_GT(widthOf(svg), pianoRollMaxWidth - 100);
    EXPECT_EQ(count(svg, "width=\"1.0\" height=\"6.0\" rx=\"1\""), 3600u); // one pixel at least
}

TEST(PianoRollTest, ShortPieceKeepsItsScaleAndHasItsTitleEscaped) {
    const std::string svg = pianoRollSvg("mode up, rate 1/16 & <more>", {}, TempoMap(120), {{0, 4, 4}}, 2.0);
    EXPECT_DOUBLE_EQ(widthOf(svg), 40 + 2.0 * 128 + 10); // 64 pixels a beat at 120 BPM
    EXPECT_NE(svg.find(">mode up, rate 1/16 &amp; &lt;more&gt;</text>"), std::string::npos);
}

} // namespace
