#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "framework/mp_timed_base.h"
#include "framework/midi_pins.h"
#include "framework/mp_control_pin.h"
#include "midi/message_view.h"
#include "midi/midi2_input.h"
#include "pattern_arpeggiator/held_chord.h"
#include "pattern_arpeggiator/lane_player.h"
#include "pattern_arpeggiator/note_cycle.h"
#include "pattern_arpeggiator/note_pattern.h"
#include "pattern_arpeggiator/pattern_pins.h"
#include "pattern_arpeggiator/pattern_random.h"
#include "pattern_arpeggiator/voices.h"

// The Pattern Arpeggiator: each rise of the Clock plays the next step of a
// rhythm lane over a note cycle (order x octaves). Notes end by Gate as a
// share of the Clock's period, counted in frames across blocks, so the
// plugin never sleeps: it keeps time even while no event comes. All it
// sends are 8-byte MIDI 2.0 messages, each arpeggio note on its key's group
// and channel.
class PatternArpeggiator final : public MpTimedBase {
public:
    PatternArpeggiator();

    void receiveMidi(std::int32_t pinId, const std::uint8_t* bytes, std::int32_t size) noexcept override;
    void onPinsChanged() noexcept override;

private:
    using NoteSet = gmpi::midi::NoteSet;
    using message_view = gmpi::midi::message_view;

    using Ending = LanePlayer::Ending;

    void onMidi2(message_view message) noexcept;
    void noteOn(message_view message, std::int64_t frame) noexcept;
    void noteOff(message_view message, std::int64_t frame) noexcept;
    void controlChange(message_view message, std::int64_t frame) noexcept;
    void perNote(message_view message, std::int64_t frame) noexcept;
    void forward(message_view message, std::int64_t frame) noexcept;
    void send(const std::uint8_t* bytes, std::int64_t frame) noexcept;

    // Everything due up to frame, in frame order: note-offs before strikes
    // (ratchets and swung steps).
    void runDue(std::int64_t frame) noexcept override;
    void endDueVoices(std::int64_t frame) noexcept;
    void runPendingStrike() noexcept;

    void clockRise(std::int64_t frame) noexcept;
    void clockFall(std::int64_t frame) noexcept;
    void reset(std::int64_t frame) noexcept;
    // One step of the lane at frame, its notes `delay` frames later (swing).
    void playStep(std::int64_t frame, StepKind kind, std::int64_t delay) noexcept;
    // The Chance lane's draw: only below 100 %, so that a lane at 100 % draws nothing.
    bool passesChance() noexcept;
    void scheduleStrikes(std::int64_t origin, std::int64_t delay, int count, bool accent) noexcept;
    void resolveWaitingVoices(std::int64_t frame, bool tie, std::int64_t delay) noexcept;
    bool awaitsTie(const Voices::Voice& voice) const noexcept;
    void strike(const LanePlayer::Strike& strike) noexcept;
    void startNote(int pitch, int key, const LanePlayer::Strike& strike, const Ending& ending) noexcept;
    // laneVelocity: the Velocity lane's, 0 for the step's own.
    std::uint16_t velocityFor(int key, bool accent, int laneVelocity) const noexcept;

    void endVoice(int pitch, std::int64_t frame) noexcept;
    void endAll(std::int64_t frame) noexcept;
    // With Latch Off, a key's notes end when it leaves the chord.
    void endVoicesOutsideChord(std::int64_t frame) noexcept;
    void chordChanged(HeldChord::Change change, std::int64_t frame) noexcept;
    // The chord becomes the pattern; on from the note last played unless followLast is false.
    void adoptChord(bool followLast = true) noexcept;
    // The same, built when next needed; ensurePattern builds it then.
    void adoptSoon() noexcept;
    void ensurePattern() noexcept;
    void restartPositions() noexcept;

    NoteCycle::Settings cycleSettings() const noexcept;
    LatchMode latch() const noexcept { return choiceOf<LatchMode>(pinLatch.value, latchModeCount); }
    Retrigger retrigger() const noexcept { return choiceOf<Retrigger>(pinRetrigger.value, retriggerCount); }

    BoolInPin pinClock;
    BoolInPin pinReset;
    IntInPin pinOrder;
    IntInPin pinOctaves;
    IntInPin pinOctaveOrder;
    IntInPin pinGate;
    IntInPin pinSwing;
    IntInPin pinSteps;
    std::array<IntInPin, laneLength> pinStep;
    IntInPin pinRatchet;
    IntInPin pinVelocity;
    IntInPin pinAccent;
    IntInPin pinLatch;
    IntInPin pinRetrigger;
    MidiInPin pinMidiIn;
    MidiOutPin pinMidiOut;
    BoolInPin pinBar;
    IntInPin pinLaneRestart;

    LanePlayer lane{{pinGate, pinSwing, pinSteps, pinStep, pinRatchet, pinLaneRestart, &pinValues, &pinValueSteps}};
    HeldChord keys;
    NotePattern pattern; // what the cycle plays: the chord, or the one before until its cycle ends
    NoteCycle cycle;
    NoteCycle::Entry lastEntry;
    PatternRandom random;
    Voices voices;
    bool chordWaiting = false; // At Cycle End: a changed chord waits for the cycle's end
    bool adoptPending = false; // the chord is to become the pattern before the next strike
    bool adoptedEmpty = true;  // the pattern, built or pending, has no note
    bool pedalDown = false;

    // The step struck nothing, for want of a chord: a first key while the
    // Clock is still high strikes it at once.
    bool starved = false;
    LanePlayer::Strike starvedStrike; // its accent and lane values
    gmpi::midi::Midi2Input midiInput;

    // The value lanes' 68 pins and Seed, read at each step: after the state
    // every block touches, so that it keeps its place in the cache.
    std::array<std::array<IntInPin, laneLength>, valueLaneCount> pinValues; // by ValueLane
    std::array<IntInPin, valueLaneCount> pinValueSteps;
    IntInPin pinSeed;
};

// Registered with the factory at load under (0, "QV Pattern Arpeggiator").
gmpi::IMpUnknown* createPatternArpeggiator();

inline constexpr char16_t patternArpeggiatorId[] = u"QV Pattern Arpeggiator";
