#pragma once

#include <cstdlib>
#include <vector>

// The notes Random plays from a fresh position over held keys (ascending),
// drawing from the C library's generator after srand(seed): each step scans
// (rand() & 7) + 1 keys downward, wrapping from the lowest to the highest,
// and moves as many octaves up, wrapping after the last of `octaves`.
inline std::vector<int> randomSteps(const std::vector<int>& held, int octaves, unsigned seed, int steps) {
    std::srand(seed);
    const int keys = static_cast<int>(held.size());
    int index = -1; // the fresh position, note 0, lies below every key
    int octave = 0;
    std::vector<int> notes;
    for (int step = 0; step < steps; ++step) {
        const int hops = (std::rand() & 7) + 1;
        for (int hop = 0; hop < hops; ++hop) {
            index = index <= 0 ? keys - 1 : index - 1;
        }
        octave = (octave + hops) % octaves;
        notes.push_back(held[static_cast<std::size_t>(index)] + 12 * octave);
    }
    return notes;
}
