/*
 * Checks each output the moment the plugin sends it and aborts at the first failed check. What
 * passes updates the pedal table, the count of all sound offs and the note tracker, which a target
 * reads between blocks. beginBlock has to run before each block, because the frame checks compare
 * against the length and last timestamp it sets.
 */
#include "fuzz/checking_host.h"

#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_check.h"
#include "midi/ump.h"
#include "midi/well_formed.h"

bool fuzzTracing() {
    // Read once, at the first call; any value turns tracing on, even 0.
    static const bool tracing = std::getenv("QV_FUZZ_TRACE") != nullptr;
    return tracing;
}

std::int32_t CheckingHost::outputPinData(std::int32_t timestamp, std::int32_t pinId, std::int32_t size,
                                         const void* bytes) noexcept {
    using namespace gmpi::midi;
    std::uint8_t m[8] = {};
    // A shorter output is padded with zeros, so the trace can print it before the size check ends
    // the run.
    std::memcpy(m, bytes, size >= 0 && size < 8 ? static_cast<std::size_t>(size) : 8);
    if (fuzzTracing()) {
        std::fprintf(stderr, "  out @%d: %02X %02X %02X %02X %02X %02X %02X %02X\n", timestamp, m[0], m[1], m[2], m[3],
                     m[4], m[5], m[6], m[7]);
    }
    check(pinId == promises.midiOut);
    check(size == 8);
    // The block's end itself is allowed: with 64 frames, 64 passes and 65 fails.
    check(timestamp >= 0 && timestamp <= blockCount);
    if (promises.inFrameOrder) {
        check(timestamp >= lastTimestamp);
    }
    lastTimestamp = timestamp;
    const message_view packet(m, 8);
    check(isChannelVoice64(packet));
    if (promises.wellFormed) {
        check(static_cast<bool>(checkMessage({m, 8})));
    }
    const std::uint8_t kind = statusOf(packet);
    if (kind == status::noteOn || kind == status::noteOff) {
        check(m[2] <= 127);
    }
    if (kind == status::controlChange && m[2] == controller::holdPedal) {
        // Group 2, channel 3 is slot 35.
        pedals[groupOf(packet) * 16 + channelOf(packet)] = controllerValueOf(packet);
    }
    if (kind == status::controlChange && m[2] == controller::allSoundOff) {
        ++soundOffs;
    }
    const NoteTracker::Seen seen = tracker.follow({m, 8});
    if (promises.notesPair) {
        check(seen.change != NoteTracker::Change::secondNoteOn);
        check(seen.change != NoteTracker::Change::strayNoteOff);
    }
    return 0;
}

bool CheckingHost::anyPedalValue() const {
    for (const std::uint32_t value : pedals) {
        if (value != 0) {
            return true;
        }
    }
    return false;
}
