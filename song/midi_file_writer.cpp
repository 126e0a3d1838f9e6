/*
 * Serializes a song as a format 1 Standard MIDI File: a first track of tempos and time signatures,
 * then one chunk for each track of the song. midiFileBytes settles the resolution and the end tick
 * that all chunks share. The two track builders sort their events by absolute tick and feed them
 * to a TrackWriter, which turns ticks into delta times. Its chunk call adds the end-of-track
 * event, so it must come once, after the last message.
 */
#include "song/midi_file_writer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <fstream>
#include <numeric>

#include "song/song_error.h"
#include "midi/midi1.h"

namespace midi1 = gmpi::midi1;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Meta event types.
constexpr std::uint8_t metaEvent = 0xFF;
constexpr std::uint8_t trackName = 0x03;
constexpr std::uint8_t endOfTrack = 0x2F;
constexpr std::uint8_t setTempo = 0x51;
constexpr std::uint8_t timeSignature = 0x58;
// A message that is not a channel message or a whole system exclusive one
// travels as an escape: F7, its length, its bytes as they are.
constexpr std::uint8_t escape = 0xF7;

// The largest number a variable-length quantity holds in its four bytes.
constexpr std::uint32_t largestQuantity = 0x0FFFFFFF;

// Seven bits a byte, the highest group first, with the top bit set on each byte but the last. 200
// splits into 0x48 and 0x01 and is written as 81 48; 0 still writes one byte. The four groups have
// room for values up to largestQuantity.
void putQuantity(Bytes& out, std::uint32_t value) {
    std::uint8_t groups[4];
    int count = 0;
    do {
        groups[count++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count > 1) {
        out.push_back(static_cast<std::uint8_t>(groups[--count] | 0x80));
    }
    out.push_back(groups[0]);
}

// Writes the low `bytes` bytes of the value and drops higher ones: 500000 in three bytes is 07 A1
// 20.
void putBigEndian(Bytes& out, std::uint32_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// One track's events, each at its tick, written with delta times.
class TrackWriter {
public:
    void meta(std::int64_t tick, std::uint8_t type, const std::uint8_t* data, std::size_t size) {
        Bytes head = {metaEvent, type};
        putQuantity(head, static_cast<std::uint32_t>(size));
        eventWithHead(tick, head, data, size);
    }

    void message(std::int64_t tick, midi1::Bytes m) {
        // An empty message leaves `last` alone, so the next event's delta time is unaffected.
        if (m.empty()) {
            return;
        }
        // The length must match exactly: a channel message has no length field, so a missing or
        // extra byte would make a reader misparse what follows. A message of the wrong size goes
        // out as an escape instead.
        if (midi1::isChannelMessage(m) && m.size() == static_cast<std::size_t>(midi1::messageLength(m[0]))) {
            eventWithHead(tick, {}, m.data(), m.size());
        } else if (midi1::isSystemExclusive(m)) {
            // F0, the length of what follows, then the rest with its F7.
            Bytes head = {midi1::status::systemExclusive};
            // The length leaves out F0 itself: F0 7E 01 F7 is written as F0 03 7E 01 F7.
            putQuantity(head, static_cast<std::uint32_t>(m.size() - 1));
            eventWithHead(tick, head, m.data() + 1, m.size() - 1);
        } else {
            Bytes head = {escape};
            putQuantity(head, static_cast<std::uint32_t>(m.size()));
            eventWithHead(tick, head, m.data(), m.size());
        }
    }

    // The track chunk, closed by its end-of-track event at its last tick, or
    // at the piece's end where that comes later.
    Bytes chunk(std::int64_t endTick) {
        // Added before the size is taken below, because the chunk's length must cover the
        // end-of-track event too.
        meta(std::max(last, endTick), endOfTrack, nullptr, 0);
        Bytes out = {'M', 'T', 'r', 'k'};
        putBigEndian(out, static_cast<std::uint32_t>(bytes.size()), 4);
        out.insert(out.end(), bytes.begin(), bytes.end());
        return out;
    }

private:
    void eventWithHead(std::int64_t tick, const Bytes& head, const std::uint8_t* data, std::size_t size) {
        if (size > largestQuantity) {
            throw SongError("a message of " + std::to_string(size) + " bytes, more than a MIDI file holds");
        }
        // Delta times cannot be negative, so an earlier tick is pulled up to the last one written.
        // As `last` starts at 0, events before the start land on tick 0.
        if (tick < last) {
            tick = last;
        }
        if (tick - last > largestQuantity) {
            throw SongError("a silence of " + std::to_string(tick - last) +
                            " ticks, more than a MIDI file's delta time holds");
        }
        // Events at ticks 480 and 720 give the second a delta of 240, written as 81 70.
        putQuantity(bytes, static_cast<std::uint32_t>(tick - last));
        last = tick;
        bytes.insert(bytes.end(), head.begin(), head.end());
        if (size > 0) {
            bytes.insert(bytes.end(), data, data + size);
        }
    }

    Bytes bytes;
    std::int64_t last = 0;
};

// The first track: tempo changes and time signatures by their ticks, a
// signature before a tempo change at the same tick.
Bytes conductorTrack(const MidiSong& song, int resolution, std::int64_t endTick) {
    struct Meta {
        std::int64_t tick;
        std::uint8_t type;
        Bytes data;
    };
    std::vector<Meta> metas;
    for (const TimeSignature& signature : song.timeSignatures) {
        // As unsigned, a negative denominator becomes a huge number and fails the limit of 128; 0
        // fails the power-of-two test.
        const auto denominator = static_cast<unsigned>(signature.denominator);
        // The numerator takes one byte and the denominator is stored as its power of two, so 6/8
        // becomes 6 and 3. The limit of 128 is power 7, the highest the reader accepts.
        if (signature.numerator < 1 || signature.numerator > 255 || !std::has_single_bit(denominator) ||
            denominator > 128) {
            throw SongError("a time signature of " + std::to_string(signature.numerator) + "/" +
                            std::to_string(signature.denominator) + " does not fit a MIDI file");
        }
        // 24 MIDI clocks a metronome click, eight 32nds a quarter.
        metas.push_back({std::llround(signature.beat * resolution),
                         timeSignature,
                         {static_cast<std::uint8_t>(signature.numerator),
                          static_cast<std::uint8_t>(std::countr_zero(denominator)), 24, 8}});
    }
    for (const TempoMap::Change& change : song.tempo.changes()) {
        // Tempo is stored as microseconds a quarter in three bytes: 120 bpm gives 500000. The
        // clamp makes anything slower than about 3.58 bpm come out at that tempo.
        const long long micros = std::clamp<long long>(std::llround(60000000.0 / change.bpm), 1, 0xFFFFFF);
        Bytes data;
        putBigEndian(data, static_cast<std::uint32_t>(micros), 3);
        metas.push_back({std::llround(change.beat * resolution), setTempo, std::move(data)});
    }
    // The sort must be stable: signatures were pushed first, and that alone keeps them ahead of a
    // tempo change at the same tick.
    std::stable_sort(metas.begin(), metas.end(), [](const Meta& a, const Meta& b) { return a.tick < b.tick; });
    TrackWriter track;
    for (const Meta& meta : metas) {
        track.meta(meta.tick, meta.type, meta.data.data(), meta.data.size());
    }
    return track.chunk(endTick);
}

// ticks: whether the events' own ticks are on this resolution's grid.
Bytes songTrack(const MidiTrack& source, const TempoMap& tempo, int resolution, bool ticks, std::int64_t endTick) {
    struct Timed {
        std::int64_t tick;
        // Points into the source track, which must stay unchanged while this list is in use.
        const gmpi::midi::MessageBytes* bytes;
    };
    std::vector<Timed> events;
    events.reserve(source.events.size());
    for (const TimedMidi& event : source.events) {
        // A negative tick marks an event placed by its time alone. Its seconds go through the
        // tempo map: beat 1.5 at 960 ticks a quarter becomes tick 1440.
        const bool onGrid = ticks && event.tick >= 0;
        events.push_back({onGrid ? event.tick : std::llround(tempo.beatAt(event.seconds) * resolution), &event.bytes});
    }
    // In time order already, as a rule; ticks rounded from times may still disagree by one.
    const auto byTick = [](const Timed& a, const Timed& b) { return a.tick < b.tick; };
    if (!std::is_sorted(events.begin(), events.end(), byTick)) {
        // Stable, so messages at one tick keep their order, which matters for a note's end and its
        // next start.
        std::stable_sort(events.begin(), events.end(), byTick);
    }
    TrackWriter track;
    if (!source.name.empty()) {
        track.meta(0, trackName, reinterpret_cast<const std::uint8_t*>(source.name.data()), source.name.size());
    }
    for (const Timed& event : events) {
        track.message(event.tick, *event.bytes);
    }
    return track.chunk(endTick);
}

} // namespace

// Picks a rate on which both the given grid and 960 fall on whole ticks: 480 gives 960, and 1000
// gives 24000 if that is within the limit. Otherwise the given rate is kept, capped at the limit.
int writtenTicksPerQuarter(int ticksPerQuarter) {
    constexpr int everyRate = 960;
    if (ticksPerQuarter <= 0) {
        return everyRate;
    }
    const long both = std::lcm(static_cast<long>(ticksPerQuarter), static_cast<long>(everyRate));
    return both <= largestTicksPerQuarter ? static_cast<int>(both) : std::min(ticksPerQuarter, largestTicksPerQuarter);
}

std::vector<std::uint8_t> midiFileBytes(const MidiSong& song) {
    // A song without a tick grid, such as one read from time code, has 0 here and is written at
    // 960, its events placed by their seconds.
    const int resolution = song.ticksPerQuarter > 0 ? song.ticksPerQuarter : writtenTicksPerQuarter(0);
    if (resolution > largestTicksPerQuarter) {
        throw SongError("a resolution of " + std::to_string(resolution) + " ticks a quarter does not fit a MIDI file");
    }
    // One more than the song's own, for the tempo track; the header holds the count in two bytes.
    const std::size_t trackCount = song.tracks.size() + 1;
    if (trackCount > 0xFFFF) {
        throw SongError("more tracks than a MIDI file holds");
    }
    // The header's length of 6 and format 1, whatever format the song was read from; the track
    // count and resolution complete the six bytes.
    Bytes file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    putBigEndian(file, static_cast<std::uint32_t>(trackCount), 2);
    putBigEndian(file, static_cast<std::uint32_t>(resolution), 2);
    // Four beats at 480 ticks end every track at 1920 or later, so silence at the end of the piece
    // survives.
    const std::int64_t endTick = std::llround(std::max(song.endBeat, 0.0) * resolution);
    const Bytes conductor = conductorTrack(song, resolution, endTick);
    file.insert(file.end(), conductor.begin(), conductor.end());
    for (const MidiTrack& track : song.tracks) {
        const Bytes chunk = songTrack(track, song.tempo, resolution, song.ticksPerQuarter > 0, endTick);
        file.insert(file.end(), chunk.begin(), chunk.end());
    }
    return file;
}

void writeMidiFile(const std::string& path, const MidiSong& song) {
    // Built before the file is opened, since opening truncates it: a song that cannot be encoded
    // throws here and leaves an existing file as it was.
    const Bytes bytes = midiFileBytes(song);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Stream errors persist, so this one test also catches a failed open or write, and flushing
    // brings out errors on bytes still buffered.
    if (!file.flush()) {
        throw SongError("could not write the MIDI file");
    }
}
