#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>

#include "midi/note_tracker.h"

// Where a performance's messages go: to the plugin, or past it.
class PerformanceSink {
public:
    virtual void toPlugin(std::int64_t frame, std::span<const std::uint8_t> message) noexcept = 0;
    virtual void passBy(std::int64_t frame, std::span<const std::uint8_t> message) noexcept = 0;

protected:
    ~PerformanceSink() = default;
};

// A player's MIDI 1.0 as the plugin is given it, a message at a time in
// frame order, the same for a rendered file and a live keyboard:
// - routing: the channel messages of channels the plugin is not fed pass it
//   by; the others, and messages without a channel, go to it;
// - keys by pitch, as the plugin follows them whatever their channel: a
//   pitch held on two channels ends only when its last key does;
// - next-step start: a chord begun while no key is down waits for the
//   Clock's next rise, and the keys struck and released before it go with
//   it, those released sounding to the step's end (the Clock's fall), so
//   that nothing played is lost; a chord begun within the catch window after
//   the rise of a step that would stay silent (a share of the step, as
//   hardware arpeggiators sound a late key; a sounding step is not cut to a
//   blip), on a rise's frame, or while a key is down, goes as it comes (a
//   key let go on a rise's frame is let go before it: the callers hand the
//   release over before the rise);
// - latch: a released key's note-off waits for the next chord (a note-on
//   while no key is down) and goes just before it; a key struck again drops
//   its own; turning the latch off, or playing at once (Mode Off), sends the
//   waiting note-offs then.
// Frames are the caller's (a render's samples, a live run's frames from its
// start). Fixed size, nothing allocated, nothing locked: the JACK process
// callback runs it.
class Performance {
public:
    struct Settings {
        std::array<bool, 16> heard{}; // by channel, 0 to 15: fed to the plugin
        bool latch = false;
        bool startOnSteps = false;
        double catchShare = 0; // of a step after its rise: a chord begun then goes at once
    };
    Performance(const Settings& settings, PerformanceSink& sink) noexcept;

    // One message of the player's at its frame.
    void message(std::int64_t frame, std::span<const std::uint8_t> message) noexcept;
    // The Clock rises, for a step `length` frames long (to the next rise):
    // the chord that waited for this step goes with it.
    void stepBegins(std::int64_t frame, std::int64_t length) noexcept;
    // The Clock falls: the keys that were struck and released before the
    // step end now.
    void stepEnds(std::int64_t frame) noexcept;
    void setLatch(bool on, std::int64_t frame) noexcept;
    // While on (the arpeggiator's Mode Off), no chord waits for a step; when
    // it comes on, what waits for a step or a chord goes at once.
    void setPlaysAtOnce(bool atOnce, std::int64_t frame) noexcept;
    // The end of the music: the latched note-offs go.
    void finish(std::int64_t frame) noexcept;

    bool latch() const noexcept { return latchOn; }
    // Keys wait for the Clock's next rise, or released keys for its fall.
    bool holdsKeys() const noexcept { return heldCount > 0; }
    bool holdsReleases() const noexcept { return releasesWaiting > 0; }

private:
    void play(std::int64_t frame, std::span<const std::uint8_t> message) noexcept;
    void releaseHeld(std::int64_t frame) noexcept;
    void releaseLatched(std::int64_t frame) noexcept;
    void releaseWaiting(std::int64_t frame) noexcept;

    PerformanceSink& sink;
    std::array<bool, 16> heard;
    bool latchOn;
    bool startOnSteps;
    double catchShare;
    bool atOnce = false;
    std::int64_t lastRise = -1;
    std::int64_t catchUntil = -1;               // a chord begun before this frame goes at once
    gmpi::midi::NoteTracker keys;               // the player's keys down, as played
    std::array<std::uint8_t, 128> holders{};    // of each pitch, the keys down on it (one a channel)
    std::array<std::bitset<128>, 16> latched{}; // released keys whose note-offs wait, by channel
    bool anyLatched = false;
    // Keys struck and released before a step, whose note-offs wait for its end, with their velocities.
    std::array<std::array<std::uint8_t, 128>, 16> releaseVelocity{};
    std::array<std::bitset<128>, 16> releaseWaits{};
    int releasesWaiting = 0; // keys the player let go, though the plugin still holds them
    struct Held {
        std::array<std::uint8_t, 3> bytes;
        std::uint8_t size;
    };
    static constexpr std::size_t maxHeld = 256; // more keys than that before one step go at once
    std::array<Held, maxHeld> held{};
    std::size_t heldCount = 0;
};
