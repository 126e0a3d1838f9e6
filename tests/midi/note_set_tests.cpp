/*
 * Checks NoteSet, a set of the notes 0 to 127, mainly through its circular scans. Two slow
 * reference scans step one note at a time, and expectScansMatch compares them with scanUp and
 * scanDown from each of the 128 starts. The last two tests cover the set operations and the walk.
 */
#include "midi/note_set.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

using gmpi::midi::NoteSet;

// The circular scans by their definition: one note at a time.
int naiveScanUp(const NoteSet& set, int s) {
    int p = s;
    // The step comes before the test, so s itself is looked at last: a set without other notes
    // gives back s, whether or not s is in it.
    do {
        p = (p + 1) % 128;
    } while (!set.test(p) && p != s);
    return p;
}

int naiveScanDown(const NoteSet& set, int s) {
    int p = s;
    do {
        // Adding 127 is a step down that never goes negative: 0 gives 127, 60 gives 59.
        p = (p + 127) % 128;
    } while (!set.test(p) && p != s);
    return p;
}

void expectScansMatch(const NoteSet& set, const char* what) {
    for (int s = 0; s < 128; ++s) {
        // A failed ASSERT leaves only this helper; the calling test goes on to its next set.
        ASSERT_EQ(set.scanUp(s), naiveScanUp(set, s)) << what << ", up from " << s;
        ASSERT_EQ(set.scanDown(s), naiveScanDown(set, s)) << what << ", down from " << s;
    }
}

TEST(NoteSetTest, ScansOfEmptySetStayPut) { expectScansMatch(NoteSet{}, "empty"); }

TEST(NoteSetTest, ScansOfEverySingleNoteMatchTheCircularScan) {
    for (int note = 0; note < 128; ++note) {
        NoteSet set;
        set.set(note);
        expectScansMatch(set, ("note " + std::to_string(note)).c_str());
    }
}

TEST(NoteSetTest, ScansOfEveryPairAcrossTheWordBoundaryMatch) {
    for (int a : {0, 1, 62, 63, 64, 65, 126, 127}) {
        for (int b = 0; b < 128; ++b) {
            NoteSet set;
            set.set(a);
            set.set(b);
            expectScansMatch(set, ("pair " + std::to_string(a) + "," + std::to_string(b)).c_str());
        }
    }
}

TEST(NoteSetTest, ScansOfRandomSetsMatch) {
    std::mt19937 generator(12345);
    for (int trial = 0; trial < 500; ++trial) {
        NoteSet set;
        // Runs from 1 to 40 percent and starts over: trial 39 gives 40, trial 40 gives 1.
        const int density = 1 + trial % 40;
        for (int note = 0; note < 128; ++note) {
            if (static_cast<int>(generator() % 100) < density) {
                set.set(note);
            }
        }
        expectScansMatch(set, "random");
    }
}

TEST(NoteSetTest, SetClearAndKeepOnly) {
    NoteSet held;
    NoteSet keys;
    for (int note : {0, 60, 64, 127}) {
        held.set(note);
    }
    keys.set(64);
    keys.set(127);
    held.keepOnly(keys);
    EXPECT_EQ(held, keys);
    held.clear(127);
    EXPECT_TRUE(held.test(64));
    EXPECT_FALSE(held.test(127));
    held.clearAll();
    EXPECT_TRUE(held.empty());
}

TEST(NoteSetTest, ForEachWalksTheNotesLowestFirstAcrossTheWords) {
    NoteSet set;
    const std::vector<int> notes{0, 5, 63, 64, 100, 127};
    // Set highest first, so a walk in order of insertion would fail.
    for (auto it = notes.rbegin(); it != notes.rend(); ++it) {
        set.set(*it);
    }
    std::vector<int> walked;
    set.forEach([&](int note) { walked.push_back(note); });
    EXPECT_EQ(walked, notes);
    EXPECT_EQ(set.count(), 6);
    EXPECT_EQ(NoteSet{}.count(), 0);
}

} // namespace
