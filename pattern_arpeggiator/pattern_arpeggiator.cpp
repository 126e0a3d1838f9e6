#include "pattern_arpeggiator/pattern_arpeggiator.h"

#include "PatternArpeggiatorDocument.h"

#include <algorithm>
#include <cassert>

#include "midi/scaling.h"
#include "midi/ump.h"
#include "midi/well_formed.h"

using namespace gmpi::midi;

namespace {

// What the document says of the pins; the code's tables of choices must list as many.
constexpr auto& documented = PatternArpeggiatorDocument::qvPatternArpeggiator;
constexpr bool lists(std::int32_t pin, std::size_t count) noexcept {
    return documented[static_cast<std::size_t>(pin)].choices == static_cast<std::int32_t>(count);
}
static_assert(documented.size() == PatternPin::Last + 1u, "a pin of the document for each of the code's");
static_assert(lists(PatternPin::Order, noteOrderCount) && lists(PatternPin::Octaves, maxOctaves) &&
                  lists(PatternPin::OctaveOrder, octaveOrderCount) && lists(PatternPin::Gate, gateHundredths.size()) &&
                  lists(PatternPin::Swing, swingPercent.size()) && lists(PatternPin::Steps, laneLength) &&
                  lists(PatternPin::Step1, stepKindCount) && lists(PatternPin::Step1 + laneLength - 1, stepKindCount) &&
                  lists(PatternPin::Ratchet, ratchetModeCount) && lists(PatternPin::Velocity, velocityChoiceCount) &&
                  lists(PatternPin::Accent, accentSteps.size()) && lists(PatternPin::Latch, latchModeCount) &&
                  lists(PatternPin::Retrigger, retriggerCount) &&
                  lists(PatternPin::LaneRestart, laneRestartBars.size()) &&
                  lists(PatternPin::Velocity1, laneVelocityCount) && lists(PatternPin::Chance1, chanceCount) &&
                  lists(PatternPin::Offset1, offsetCount) && lists(PatternPin::Length1, lengthCount) &&
                  lists(PatternPin::VelocitySteps, laneLength) && lists(PatternPin::LengthSteps, laneLength) &&
                  lists(PatternPin::Seed, seedCount),
              "the code's choices are the document's");

} // namespace

PatternArpeggiator::PatternArpeggiator() : midiInput([this](message_view message, int) { onMidi2(message); }) {
    registerPin(pinClock);
    registerPin(pinReset);
    registerPin(pinOrder);
    registerPin(pinOctaves);
    registerPin(pinOctaveOrder);
    registerPin(pinGate);
    registerPin(pinSwing);
    registerPin(pinSteps);
    for (IntInPin& pin : pinStep) {
        registerPin(pin);
    }
    registerPin(pinRatchet);
    registerPin(pinVelocity);
    registerPin(pinAccent);
    registerPin(pinLatch);
    registerPin(pinRetrigger);
    registerPin(pinMidiIn);
    registerPin(pinMidiOut);
    registerPin(pinBar);
    registerPin(pinLaneRestart);
    for (auto& valueLane : pinValues) {
        for (IntInPin& pin : valueLane) {
            registerPin(pin);
        }
    }
    for (IntInPin& pin : pinValueSteps) {
        registerPin(pin);
    }
    registerPin(pinSeed);
    assert(pinSteps.id == PatternPin::Steps && pinStep.back().id == PatternPin::Step1 + laneLength - 1 &&
           pinRatchet.id == PatternPin::Ratchet && pinMidiOut.id == PatternPin::MidiOut &&
           pinLaneRestart.id == PatternPin::LaneRestart && pinValues[1][0].id == PatternPin::Chance1 &&
           pinValues[3].back().id == PatternPin::Length1 + laneLength - 1 &&
           pinValueSteps.back().id == PatternPin::LengthSteps && pinSeed.id == PatternPin::Seed);
    // Until the host sends them, the pins hold the document's defaults.
    startAsDocumented(documented);
}

gmpi::IMpUnknown* createPatternArpeggiator() { return static_cast<gmpi::IMpPlugin*>(new PatternArpeggiator()); }

// ---- time

void PatternArpeggiator::runDue(std::int64_t frame) noexcept {
    for (;;) {
        const std::int64_t voiceEnd = voices.nextEnd();
        const std::int64_t strikeAt = lane.nextPendingFrame();
        if (std::min(voiceEnd, strikeAt) > frame) {
            return;
        }
        if (voiceEnd <= strikeAt) {
            endDueVoices(voiceEnd);
        } else {
            runPendingStrike();
        }
    }
}

void PatternArpeggiator::endDueVoices(std::int64_t frame) noexcept {
    voices.notes().forEach([&](int pitch) {
        const Voices::Voice& voice = voices[pitch];
        if (voice.until != Voices::Until::Frame || voice.end > frame) {
            return;
        }
        if (awaitsTie(voice) && lane.tieEndAhead() > frame) {
            voices.update(pitch, [&](Voices::Voice& v) {
                v.end = lane.tieEndAhead();
                v.awaitingTie = true;
            });
        } else {
            endVoice(pitch, voice.end);
        }
    });
}

void PatternArpeggiator::runPendingStrike() noexcept { strike(lane.takePending()); }

// ---- host events

void PatternArpeggiator::receiveMidi(std::int32_t, const std::uint8_t* bytes, std::int32_t size) noexcept {
    catchUp(now());
    midiInput.processMidi(message_view(bytes, size), -1);
}

void PatternArpeggiator::onPinsChanged() noexcept {
    const std::int64_t frame = now();
    catchUp(frame);
    if (pinSeed.hasChanged) {
        // Every random choice from the new variation on; Random Once shuffles again from it.
        random.vary(std::clamp(pinSeed.value, 0, seedCount - 1));
        adoptChord();
    }
    if (pinOrder.hasChanged || pinOctaves.hasChanged || pinOctaveOrder.hasChanged) {
        endAll(frame); // each note ends on the pitch it started
        adoptChord();
    }
    if (pinLatch.hasChanged) {
        chordChanged(keys.latchChanged(latch()), frame);
    }
    if (pinSteps.hasChanged ||
        std::any_of(pinValueSteps.begin(), pinValueSteps.end(), [](const IntInPin& pin) { return pin.hasChanged; })) {
        lane.stepsChanged();
    }
    if (pinReset.hasChanged && pinReset.value) {
        reset(frame);
        // Restart at once; a Clock event at this timestamp steps below instead.
        if (pinClock.value && !pinClock.hasChanged) {
            playStep(frame, lane.advance(), 0);
        }
    }
    // Before the Clock: a bar line on the frame of a rise is that step's.
    if (pinBar.hasChanged && pinBar.value) {
        lane.barLine();
    }
    if (pinClock.hasChanged) {
        if (pinClock.value) {
            clockRise(frame);
        } else {
            clockFall(frame);
        }
    }
}

// ---- the Clock and the lane

void PatternArpeggiator::clockRise(std::int64_t frame) noexcept {
    const LanePlayer::Step step = lane.rise(frame);
    starved = false;
    playStep(frame, step.kind, step.delay);
}

void PatternArpeggiator::clockFall(std::int64_t frame) noexcept {
    lane.fall(frame);
    starved = false;
    voices.notes().forEach([&](int pitch) {
        const Voices::Voice& voice = voices[pitch];
        if (voice.until != Voices::Until::ClockFall) {
            return;
        }
        if (awaitsTie(voice) && lane.tieEndAhead() > frame) {
            voices.update(pitch, [&](Voices::Voice& v) {
                v.until = Voices::Until::Frame;
                v.end = lane.tieEndAhead();
                v.awaitingTie = true;
            });
        } else if (voice.fallDelay > 0) {
            voices.update(pitch, [&](Voices::Voice& v) {
                v.until = Voices::Until::Frame;
                v.end = frame + voice.fallDelay;
            });
        } else {
            endVoice(pitch, frame);
        }
    });
}

void PatternArpeggiator::reset(std::int64_t frame) noexcept {
    endAll(frame);
    lane.forgetBars();
    random.reseed();
    restartPositions();
    adoptChord(); // Random Once shuffles again, from the seed
}

void PatternArpeggiator::restartPositions() noexcept {
    lane.restart();
    cycle.restart();
    lastEntry = {};
}

void PatternArpeggiator::playStep(std::int64_t frame, StepKind kind, std::int64_t delay) noexcept {
    resolveWaitingVoices(frame, kind == StepKind::Tie, delay);
    if (kind != StepKind::Rest && kind != StepKind::Tie && !passesChance()) {
        return; // a rest, this time: the order does not advance
    }
    switch (kind) {
    case StepKind::Rest:
    case StepKind::Tie: return; // the order does not advance
    case StepKind::Maybe:
        ensurePattern();
        if (pattern.empty() || !random.coin()) {
            return;
        }
        scheduleStrikes(frame, delay, 1, false);
        return;
    case StepKind::Ratchet2: scheduleStrikes(frame, delay, 2, false); return;
    case StepKind::Ratchet3: scheduleStrikes(frame, delay, 3, false); return;
    case StepKind::Ratchet4: scheduleStrikes(frame, delay, 4, false); return;
    case StepKind::Accent: scheduleStrikes(frame, delay, 1, true); return;
    case StepKind::On: scheduleStrikes(frame, delay, 1, false); return;
    }
}

bool PatternArpeggiator::passesChance() noexcept {
    const int chance = lane.values().chance;
    return chance >= 100 || (chance > 0 && random.below(100) < chance);
}

// Notes that waited for this rise (Clock-gated ones whose fall did not
// come, those lengthened for a Tie): a Tie moves the latest strike's end to
// its own; any other step ends them here.
void PatternArpeggiator::resolveWaitingVoices(std::int64_t frame, bool tie, std::int64_t delay) noexcept {
    const Ending tied = lane.endingFor(1, lane.clockPeriod(), delay);
    voices.notes().forEach([&](int pitch) {
        const Voices::Voice& voice = voices[pitch];
        if (tie && voice.tieable) {
            voices.update(pitch, [&](Voices::Voice& v) {
                v.until = tied.until;
                v.fallDelay = tied.fallDelay;
                v.end = frame + delay + tied.length;
                v.awaitingTie = false;
            });
        } else if (voice.until != Voices::Until::Frame || voice.awaitingTie) {
            endVoice(pitch, frame);
        }
    });
}

// A note of the latest strike whose end comes while the next step is a Tie
// sounds on into it.
bool PatternArpeggiator::awaitsTie(const Voices::Voice& voice) const noexcept {
    return voice.tieable && !voice.awaitingTie && lane.tieAhead();
}

void PatternArpeggiator::scheduleStrikes(std::int64_t origin, std::int64_t delay, int count, bool accent) noexcept {
    lane.schedule(origin, delay, count, accent, now(), [&](const LanePlayer::Strike& due) { strike(due); });
}

void PatternArpeggiator::strike(const LanePlayer::Strike& due) noexcept {
    ensurePattern();
    const bool repeat = due.repeat;
    const Ending ending = lane.settled(due.ending);
    NoteCycle::Entry entry = lastEntry;
    // A ratchet's repeat belongs to the chord it was struck from: once its
    // key is let go (Latch Off, the pedal up), forgotten (all notes off) or
    // out of the latch, it stays silent.
    if (repeat && entry.valid() && !entry.wholeChord && !keys.notes().test(entry.note)) {
        return;
    }
    if (chordWaiting && keys.notes().empty()) {
        adoptChord(false); // every key was let go and none came since: the phrase ends here
        restartPositions();
        entry = {};
    }
    if (!repeat || !entry.valid()) {
        entry = cycle.next(pattern, cycleSettings(), random);
        if (!entry.valid() && entry.endsCycle) { // the cycle's last notes lay above 127
            if (chordWaiting) {
                adoptChord(false);
            }
            entry = cycle.next(pattern, cycleSettings(), random);
        }
    }
    if (!entry.valid()) {
        starved = pattern.empty();
        starvedStrike = due;
        return;
    }
    lastEntry = entry;
    voices.notes().forEach([&](int pitch) { voices.update(pitch, [](Voices::Voice& v) { v.tieable = false; }); });
    // The Offset lane moves the step's notes; one it moves out of 0..127 is left out.
    const int shift = 12 * entry.octave + due.offset;
    const auto inRange = [](int pitch) { return pitch >= 0 && pitch <= 127; };
    if (entry.wholeChord) {
        pattern.chord.forEach([&](int key) {
            if (inRange(key + shift) && (!repeat || keys.notes().test(key))) {
                startNote(key + shift, key, due, ending);
            }
        });
    } else if (inRange(entry.note + shift)) {
        startNote(entry.note + shift, entry.note, due, ending);
    }
    if (entry.endsCycle && chordWaiting) {
        adoptChord(false); // the new chord from the start of its cycle
    }
}

void PatternArpeggiator::startNote(int pitch, int key, const LanePlayer::Strike& due, const Ending& ending) noexcept {
    const std::int64_t frame = due.frame;
    if (voices.sounding(pitch)) {
        endVoice(pitch, frame); // no pitch overlaps itself
    }
    KeyData& data = keys.key(key);
    const Channel channel(data.channel);
    const Group group(data.group);
    const auto note = static_cast<std::uint8_t>(pitch);
    const Packet64 on = makeChannelVoice(
        status::noteOn, note, data.attributeType,
        (static_cast<std::uint32_t>(velocityFor(key, due.accent, due.velocity)) << 16) | data.attributeData, channel,
        group);
    send(on.bytes.data(), frame);
    // The key's bend and pressure so far reach each of its notes from the start.
    if (data.hasBend) {
        send(makeChannelVoice(status::perNotePitchBend, note, 0, data.bend, channel, group).bytes.data(), frame);
    }
    if (data.hasPressure) {
        send(makeChannelVoice(status::polyPressure, note, 0, data.pressure, channel, group).bytes.data(), frame);
    }
    Voices::Voice voice;
    voice.until = ending.until;
    voice.end = ending.until == Voices::Until::Frame ? frame + ending.length : Voices::never;
    voice.fallDelay = ending.fallDelay;
    voice.key = static_cast<std::uint8_t>(key);
    voice.channel = data.channel;
    voice.group = data.group;
    voice.tieable = true;
    voices.start(pitch, voice);
}

std::uint16_t PatternArpeggiator::velocityFor(int key, bool accent, int laneVelocity) const noexcept {
    std::uint32_t velocity = keys.key(key).velocity;
    const auto choice = choiceOf<VelocityChoice>(pinVelocity.value, velocityChoiceCount);
    // The Velocity lane's number stands in for the Velocity pin's choice; an Accent step still adds to it.
    if (laneVelocity > 0) {
        velocity = scaleUpBits(static_cast<std::uint32_t>(laneVelocity), 7, 16);
    }
    switch (laneVelocity > 0 ? VelocityChoice::AsPlayed : choice) {
    case VelocityChoice::AsPlayed: break;
    case VelocityChoice::FirstKey:
    case VelocityChoice::LastKey: {
        const int chosen = choice == VelocityChoice::FirstKey ? keys.firstStruck() : keys.lastStruck();
        if (chosen >= 0) {
            velocity = keys.key(chosen).velocity;
        }
        break;
    }
    default:
        velocity = scaleUpBits(fixedVelocities[static_cast<std::size_t>(static_cast<int>(choice) -
                                                                        static_cast<int>(VelocityChoice::Fixed64))],
                               7, 16);
        break;
    }
    if (accent) {
        // Accent steps are MIDI 1.0 velocity steps: 512 in 16 bits.
        const int steps = accentSteps[static_cast<std::size_t>(
            std::clamp(pinAccent.value, 0, static_cast<int>(accentSteps.size()) - 1))];
        velocity = std::min<std::uint32_t>(0xFFFF, velocity + (static_cast<std::uint32_t>(steps) << 9));
    }
    return static_cast<std::uint16_t>(velocity);
}

// ---- ending notes

void PatternArpeggiator::endVoice(int pitch, std::int64_t frame) noexcept {
    const Voices::Voice& voice = voices[pitch];
    const Packet64 off =
        makeNoteOff(static_cast<std::uint8_t>(pitch), plainNoteOffVelocity, Channel(voice.channel), Group(voice.group));
    voices.stop(pitch);
    send(off.bytes.data(), frame);
}

void PatternArpeggiator::endAll(std::int64_t frame) noexcept {
    voices.notes().forEach([&](int pitch) { endVoice(pitch, frame); });
    lane.dropPending();
}

void PatternArpeggiator::endVoicesOutsideChord(std::int64_t frame) noexcept {
    if (latch() != LatchMode::Off) {
        return;
    }
    voices.notes().forEach([&](int pitch) {
        if (!keys.notes().test(voices[pitch].key)) {
            endVoice(pitch, frame);
        }
    });
}

// ---- the chord

void PatternArpeggiator::chordChanged(HeldChord::Change change, std::int64_t frame) noexcept {
    endVoicesOutsideChord(frame);
    if (!change.changed) {
        return;
    }
    if (retrigger() == Retrigger::FirstKey && change.begun) {
        restartPositions();
    }
    const bool wasEmpty = adoptedEmpty;
    // So that a chord change never breaks a phrase. Every key let go waits
    // too: the new chord may come on the same frame (a legato change, the
    // old keys up first), and the next strike stops if none came.
    if (retrigger() == Retrigger::AtCycleEnd && !wasEmpty && !cycle.atStart()) {
        chordWaiting = true;
        return;
    }
    adoptSoon();
    // A first chord while the Clock is still high on a step that found none:
    // it starts at once. A Clock event at this timestamp steps instead.
    if (wasEmpty && starved && !adoptedEmpty && pinClock.value && !pinClock.hasChanged) {
        starved = false;
        LanePlayer::Strike now = starvedStrike;
        now.frame = frame;
        now.ending = lane.endingFor(1, lane.clockPeriod(), 0);
        now.repeat = false;
        strike(now);
    }
}

// A chord of many keys comes a key at a time: its pattern is built once,
// when a strike needs it, not at every key. At Cycle End (whose waiting
// chord is the keys of a later event) and Random Once (which draws its
// shuffle as it builds) build it at once, as ever.
void PatternArpeggiator::adoptSoon() noexcept {
    const NoteOrder order = choiceOf<NoteOrder>(pinOrder.value, noteOrderCount);
    if (retrigger() == Retrigger::AtCycleEnd || order == NoteOrder::RandomOnce) {
        adoptChord();
        return;
    }
    chordWaiting = false;
    adoptPending = true;
    adoptedEmpty = keys.notes().empty();
}

void PatternArpeggiator::ensurePattern() noexcept {
    if (adoptPending) {
        adoptChord();
    }
}

void PatternArpeggiator::adoptChord(bool followLast) noexcept {
    chordWaiting = false;
    adoptPending = false;
    const NoteOrder order = choiceOf<NoteOrder>(pinOrder.value, noteOrderCount);
    const NoteCycle::Settings settings = cycleSettings();
    buildPattern(pattern, order, keys, random, settings.octaveOrder == OctaveOrder::Range ? settings.octaves : 1);
    adoptedEmpty = pattern.empty();
    if (!followLast || order == NoteOrder::Random || order == NoteOrder::RandomWalk || !lastEntry.valid()) {
        return;
    }
    // After the cycle's last note, a chord without that note begins from its
    // first note; one that holds it runs on from it, as a grown chord does.
    if (lastEntry.endsCycle && !pattern.chord.test(lastEntry.note)) {
        cycle.restart();
    } else {
        cycle.follow(pattern, lastEntry.note, lastEntry.octave);
    }
}

// ---- the lane and the settings

NoteCycle::Settings PatternArpeggiator::cycleSettings() const noexcept {
    return {choiceOf<NoteOrder>(pinOrder.value, noteOrderCount), std::clamp(pinOctaves.value, 0, maxOctaves - 1) + 1,
            choiceOf<OctaveOrder>(pinOctaveOrder.value, octaveOrderCount)};
}

// ---- MIDI

void PatternArpeggiator::send(const std::uint8_t* bytes, std::int64_t frame) noexcept {
    pinMidiOut.sendMidi(bytes, 8, timestampOf(frame));
}

// What no receiver can take (a controller, bank or index past seven bits)
// is not passed on: a receiver reading its low bits would hear another one.
void PatternArpeggiator::forward(message_view message, std::int64_t frame) noexcept {
    if (gmpi::midi::checkMessage({message.data(), 8})) {
        send(message.data(), frame);
    }
}

void PatternArpeggiator::onMidi2(message_view message) noexcept {
    if (!isChannelVoice64(message)) {
        return; // data messages, system messages, other sizes
    }
    const std::int64_t frame = now();
    const std::uint8_t kind = statusOf(message);
    if (kind == status::noteOn) {
        noteOn(message, frame);
    } else if (kind == status::noteOff) {
        noteOff(message, frame);
    } else if (kind == status::controlChange) {
        controlChange(message, frame);
    } else if (isPerNote(kind)) {
        perNote(message, frame); // the note it names is a key: it reaches every note that key makes
    } else {
        forward(message, frame); // pitch bend, channel pressure, program change, controllers
    }
}

// Note numbers above 127 are not MIDI notes: such a message changes nothing.

void PatternArpeggiator::noteOn(message_view message, std::int64_t frame) noexcept {
    const std::uint8_t note = message[2];
    if (note > 127) {
        return;
    }
    KeyData data;
    data.velocity = velocityOf(message);
    data.channel = channelOf(message);
    data.group = groupOf(message);
    data.attributeType = message[3];
    data.attributeData = static_cast<std::uint16_t>((message[6] << 8) | message[7]);
    chordChanged(keys.keyDown(note, data, latch()), frame);
}

void PatternArpeggiator::noteOff(message_view message, std::int64_t frame) noexcept {
    const std::uint8_t note = message[2];
    if (note > 127) {
        return;
    }
    chordChanged(keys.keyUp(note, latch()), frame);
}

void PatternArpeggiator::controlChange(message_view message, std::int64_t frame) noexcept {
    const std::uint8_t controller = message[2];
    if (controller == controller::holdPedal) {
        pedalDown = controller32ToUnit(controllerValueOf(message)) > controller::holdPedalDownAbove;
        chordChanged(keys.pedal(pedalDown, latch()), frame);
        return; // the pedal is the arpeggiator's own
    }
    if (controller == controller::allNotesOff || controller == controller::allSoundOff) {
        endAll(frame);
        keys.clear();
        adoptChord();
    }
    forward(message, frame);
}

void PatternArpeggiator::perNote(message_view message, std::int64_t frame) noexcept {
    const std::uint8_t key = message[2];
    if (key > 127) {
        return;
    }
    const std::uint8_t kind = statusOf(message);
    KeyData& data = keys.key(key);
    if (kind == status::perNotePitchBend) {
        data.hasBend = true;
        data.bend = dataWordOf(message);
    } else if (kind == status::polyPressure) {
        data.hasPressure = true;
        data.pressure = dataWordOf(message);
    }
    voices.notes().forEach([&](int pitch) {
        const Voices::Voice& voice = voices[pitch];
        if (voice.key != key) {
            return;
        }
        const Packet64 moved = makeChannelVoice(kind, static_cast<std::uint8_t>(pitch), message[3], dataWordOf(message),
                                                Channel(voice.channel), Group(voice.group));
        forward(moved.view(), frame);
    });
}
