#include "song/performance.h"

#include <algorithm>

#include "midi/midi1.h"

namespace midi1 = gmpi::midi1;

namespace {

// The velocity of the note-offs the latch sends for the keys it held.
constexpr std::uint8_t latchedOffVelocity = 64;

bool isNote(midi1::Bytes m) noexcept { return midi1::isNoteOn(m) || midi1::isNoteOff(m); }

} // namespace

Performance::Performance(const Settings& settings, PerformanceSink& sink) noexcept
        : sink(sink), heard(settings.heard), latchOn(settings.latch), startOnSteps(settings.startOnSteps),
          catchShare(settings.catchShare) {}

void Performance::message(std::int64_t frame, std::span<const std::uint8_t> m) noexcept {
    if (midi1::isChannelMessage(m) && !heard[midi1::channelOf(m)]) {
        sink.passBy(frame, m);
        return;
    }
    // Keys let go whose release waits for the step's end are up to the player.
    const bool noKeyDown = keys.soundingCount() == releasesWaiting;
    const bool firstKeyBetweenSteps = midi1::isNoteOn(m) && noKeyDown && frame != lastRise && frame >= catchUntil;
    const bool waitsForStep = startOnSteps && !atOnce && isNote(m) && m.size() <= 3 && heldCount < maxHeld &&
                              (heldCount > 0 || firstKeyBetweenSteps);
    if (waitsForStep) {
        Held& kept = held[heldCount++];
        std::copy(m.begin(), m.end(), kept.bytes.begin());
        kept.size = static_cast<std::uint8_t>(m.size());
        return;
    }
    play(frame, m);
}

void Performance::stepBegins(std::int64_t frame, std::int64_t length) noexcept {
    lastRise = frame;
    releaseHeld(frame);
    // Only a step that would stay silent catches a late chord: one that
    // sounds (keys down, a latched chord, the pedal) is not cut to a blip.
    const bool sounds = keys.soundingCount() > 0 || anyLatched || keys.anyPedalDown();
    catchUntil = sounds ? frame : frame + static_cast<std::int64_t>(catchShare * static_cast<double>(length));
}

void Performance::stepEnds(std::int64_t frame) noexcept { releaseWaiting(frame); }

void Performance::setLatch(bool on, std::int64_t frame) noexcept {
    latchOn = on;
    if (!on) {
        releaseLatched(frame);
    }
}

void Performance::setPlaysAtOnce(bool on, std::int64_t frame) noexcept {
    atOnce = on;
    if (on) {
        releaseHeld(frame);
        releaseWaiting(frame);
        releaseLatched(frame);
    }
}

void Performance::finish(std::int64_t frame) noexcept {
    releaseWaiting(frame);
    releaseLatched(frame);
}

// A key for the plugin, through the latch. The plugin follows keys by pitch
// whatever their channel, and so does this: a pitch held on two channels
// ends only when its last key does, its other note-offs kept from the plugin.
void Performance::play(std::int64_t frame, std::span<const std::uint8_t> m) noexcept {
    if (!isNote(m)) {
        keys.follow(m); // the hold pedal, for the catch window
        sink.toPlugin(frame, m);
        return;
    }
    const std::uint8_t channel = midi1::channelOf(m);
    const std::uint8_t note = midi1::noteOf(m);
    const bool down = keys.sounding(note, gmpi::midi::Channel(channel), gmpi::midi::Group(0));
    if (midi1::isNoteOff(m)) {
        if (!down) {
            if (!latchOn) {
                sink.toPlugin(frame, m); // a stray note-off, as it came
            }
            return;
        }
        keys.follow(m);
        if (--holders[note] > 0) {
            return; // another channel holds the pitch
        }
        if (latchOn) {
            latched[channel].set(note); // held back: the arpeggio plays on
            anyLatched = true;
            return;
        }
        sink.toPlugin(frame, m);
        return;
    }
    if (releaseWaits[channel].test(note)) {
        releaseWaits[channel].reset(note); // struck again before its step ended: it sounds on
        --releasesWaiting;
        return;
    }
    if (latchOn && keys.soundingCount() == 0) {
        releaseLatched(frame); // a new chord: the latched one ends first, at the same frame
    }
    if (!down) {
        keys.follow(m);
        ++holders[note];
    }
    for (std::bitset<128>& waiting : latched) {
        waiting.reset(note); // struck again: the pitch is held anew
    }
    sink.toPlugin(frame, m);
}

// The keys that waited for this step: those struck go now; those also
// released before it sound to the step's end, or not at all to a plugin that
// takes a key and its release at one frame.
void Performance::releaseHeld(std::int64_t frame) noexcept {
    const std::size_t count = heldCount;
    heldCount = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const midi1::Bytes m{held[i].bytes.data(), held[i].size};
        if (midi1::isNoteOff(m)) {
            const std::uint8_t channel = midi1::channelOf(m), note = midi1::noteOf(m);
            if (keys.sounding(note, gmpi::midi::Channel(channel), gmpi::midi::Group(0))) {
                if (!releaseWaits[channel].test(note)) {
                    releaseWaits[channel].set(note);
                    ++releasesWaiting;
                }
                releaseVelocity[channel][note] = midi1::isKind(m, midi1::status::noteOff) ? m[2] : 64;
                continue;
            }
        }
        play(frame, m);
    }
}

void Performance::releaseWaiting(std::int64_t frame) noexcept {
    if (releasesWaiting == 0) {
        return;
    }
    releasesWaiting = 0;
    for (std::uint8_t channel = 0; channel < 16; ++channel) {
        for (std::uint8_t note = 0; note < 128; ++note) {
            if (releaseWaits[channel].test(note)) {
                releaseWaits[channel].reset(note);
                const midi1::Message off =
                    midi1::makeNoteOff(note, releaseVelocity[channel][note], midi1::Channel(channel));
                play(frame, off.view());
            }
        }
    }
}

void Performance::releaseLatched(std::int64_t frame) noexcept {
    if (!anyLatched) {
        return;
    }
    anyLatched = false;
    for (std::uint8_t channel = 0; channel < 16; ++channel) {
        for (std::uint8_t note = 0; note < 128; ++note) {
            if (latched[channel].test(note)) {
                latched[channel].reset(note);
                const midi1::Message off = midi1::makeNoteOff(note, latchedOffVelocity, midi1::Channel(channel));
                sink.toPlugin(frame, off.view());
            }
        }
    }
}
