#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "host/description.h"
#include "midi/note_tracker.h"

// What a host can take from a plugin. MIDI on a MIDI pin is one message:
// a Universal MIDI Packet when its first byte is below 0x80 (its size the
// one its type gives), else MIDI 1.0 bytes: a status, exactly its data
// bytes, each below 0x80 (system exclusive from F0 to F7).

// Empty when the bytes are one well-formed MIDI message, else why not.
std::string midiFault(std::span<const std::uint8_t> bytes);

// Empty when a host can take this output of a block `blockLength` long that
// follows one at `previousTimestamp` (-1 for the first), else why not.
std::string outputFault(const PluginDescription& plugin, std::int32_t blockLength, std::int32_t previousTimestamp,
                        std::int32_t timestamp, std::int32_t pinId, std::span<const std::uint8_t> bytes);

// The bytes as hex pairs. A report line shows the first 24 and " ..."; a
// trace, which must tell any two outputs apart, passes allBytes.
inline constexpr std::size_t allBytes = static_cast<std::size_t>(-1);
std::string hex(std::span<const std::uint8_t> bytes, std::size_t shown = 24);

// Follows the notes and hold pedals in a plugin's output, a stream of
// well-formed MIDI, on the MIDI layer's NoteTracker: what is still sounding
// or held down at its end, since when, and what looks amiss on the way.
class OutputNotes {
public:
    // The host let this key go at this frame: a plugin that passes notes
    // through may pass its note-off on although it never sounded the note.
    void keyReleased(std::int64_t frame, int channel, int note) { released.emplace(frame, channel, note); }
    // The host struck this key again at this frame, while it was down: a
    // plugin that passes notes on passes that as a second note-on.
    void keyStruck(std::int64_t frame, int channel, int note) { struck.emplace(frame, channel, note); }
    void see(std::int64_t frame, std::span<const std::uint8_t> bytes);
    // "note 60 on channel 1 (group 1), on since frame 1200", one per note,
    // and when the plugin's last output for that pitch went elsewhere, that
    // too: "; its last output for note 60, a note-off on channel 1 (group 2)
    // at frame 1800".
    std::vector<std::string> sounding() const;
    std::vector<std::string> pedalsDown() const;
    // The first note a synthesizer would take amiss, the usual sign of a
    // note-off gone to another pitch than its note-on's: "a second note-on
    // for note 60 on channel 1 (group 1) at frame 900, sounding since frame
    // 300", or "a note-off for note 62 on channel 1 (group 1) at frame 900,
    // not sounding" (but a key released there); empty when none.
    const std::string& firstOddity() const { return oddity; }
    // The first MIDI 2.0 note-on whose velocity a MIDI 1.0 receiver takes
    // for 0, a note-off (below 0x0200): empty when none.
    const std::string& firstSilentNoteOn() const { return silentNoteOn; }
    int oddities() const { return oddityCount; }

private:
    void odd(std::string what);
    using Key = std::tuple<int, int, int>; // group, channel, note
    gmpi::midi::NoteTracker tracker;
    std::map<Key, std::int64_t> notes; // to the frame of the note-on
    struct LastOutput {
        bool noteOn;
        Key key;
        std::int64_t frame;
    };
    std::map<int, LastOutput> lastFor; // the last note message of each pitch, wherever it went
    std::map<std::pair<int, int>, std::int64_t> pedals;
    std::string oddity;
    int oddityCount = 0;
    std::string silentNoteOn;
    std::set<std::tuple<std::int64_t, int, int>> released; // frame, channel, note
    std::set<std::tuple<std::int64_t, int, int>> struck;
};
