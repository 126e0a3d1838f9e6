#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/description.h"
#include "host/scheduled_event.h"

// A stretch of input for one plugin, in absolute frames, made from a seed
// and the plugin's pins alone: what the checks feed a plugin, as a host's
// schedule (ScheduledEvent: records that no host should write among them).

enum class SessionKind {
    WellFormed,  // values in range, MIDI well formed, then every key let go
    Malformed,   // the same with malformed and out-of-range events among them
    Dense,       // many held notes and 64 events every 64 frames
    AllNotesOff, // well formed, ended with keys still down: pedals up, bools low, all notes off
};

struct Session {
    std::uint64_t seed;
    SessionKind kind;
    std::int64_t length; // frames
    // From here on every key is up (but in an all-notes-off session), pedals up, bools low.
    std::int64_t releaseFrame;
    std::vector<ScheduledEvent> events; // in frame order

    std::string describe() const; // "well-formed session 3 (seed 123)"
    int index = 0;
    // Where the host sends all notes off and all sound off on every channel
    // (controllers 123 and 120), or -1: the plugin's own note-offs are
    // judged before it.
    std::int64_t allNotesOffFrame = -1;
};

inline constexpr std::int64_t sessionTail = 16384; // frames after the release

Session makeSession(const PluginDescription& plugin, std::uint64_t seed, SessionKind kind, int index = 0);

// The seed of session `index` of a run with seed `runSeed`.
std::uint64_t sessionSeed(std::uint64_t runSeed, int index);

// Block lengths that cover `length` frames: all `fixed` long (the last may
// be shorter), or, for fixed 0, drawn from 1 to 4,096 with the seed.
std::vector<std::int32_t> blockPlan(std::int64_t length, std::int32_t fixed, std::uint64_t seed);
