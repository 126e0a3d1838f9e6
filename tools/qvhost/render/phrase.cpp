/*
 * Turns a small table of chords into note and pedal messages on one MIDI channel, scaling beats to
 * seconds by the tempo. The result is grouped by chord with both pedal messages at the end, so it
 * is not in time order.
 */
#include "tools/qvhost/render/phrase.h"

#include <initializer_list>

#include "midi/midi1.h"
#include "midi/ump.h"

namespace midi1 = gmpi::midi1;
using gmpi::midi::controller::holdPedal;

namespace {

struct Chord {
    double startBeat;
    double endBeat; // when the keys are released
    std::initializer_list<std::uint8_t> notes;
    std::uint8_t velocity;
};

} // namespace

std::vector<TimedMidi> builtInPhrase(double bpm) {
    // At 120 bpm a beat lasts 0.5 s, so the F chord is struck at 4 s and its keys released at 4.5
    // s.
    const double secondsPerBeat = 60.0 / bpm;
    const Chord chords[] = {
        {0.0, 3.9, {60, 64, 67}, 100},      // C
        {4.0, 7.9, {57, 60, 64}, 90},       // A minor
        {8.0, 9.0, {53, 57, 60, 65}, 110},  // F, held on by the pedal
        {12.0, 15.9, {55, 59, 62, 65}, 80}, // G7
        {16.0, 19.5, {60, 64, 67, 72}, 120},
    };
    std::vector<TimedMidi> phrase;
    for (const Chord& chord : chords) {
        for (std::uint8_t note : chord.notes) {
            phrase.push_back(
                {chord.startBeat * secondsPerBeat, midi1::makeNoteOn(note, chord.velocity, midi1::Channel(0))});
        }
        for (std::uint8_t note : chord.notes) {
            phrase.push_back({chord.endBeat * secondsPerBeat, midi1::makeNoteOff(note, 64, midi1::Channel(0))});
        }
    }
    // The pedal down after the F chord is struck.
    phrase.push_back({8.5 * secondsPerBeat, midi1::makeControlChange(holdPedal, 127, midi1::Channel(0))});
    // Up just before the G7 at beat 12, so the sustained F chord does not ring into it.
    phrase.push_back({11.9 * secondsPerBeat, midi1::makeControlChange(holdPedal, 0, midi1::Channel(0))});
    return phrase;
}
