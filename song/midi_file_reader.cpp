#include "song/midi_file_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <stdexcept>

#include "song/song_error.h"
#include "midi/midi1.h"

namespace midi1 = gmpi::midi1;

namespace {

// What a file holds, its events at their ticks: their times in seconds come
// once the tempo map is known.
struct FileContents {
    struct Tempo {
        std::int64_t tick;
        double bpm;
    };
    struct Signature {
        std::int64_t tick;
        int numerator;
        int denominator;
    };
    int format = 0;
    int division = 0;
    std::vector<MidiTrack> tracks;
    std::vector<Tempo> tempos;
    std::vector<Signature> signatures;
    std::int64_t lastTick = 0;
    std::int64_t endTick = 0; // the latest End of Track
};

// Why a file cannot be read, and where: "track 2 at byte 1234: ...".
class Unreadable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a Standard MIDI File as the common readers do: chunks of other
// types skipped, running status kept across meta and system exclusive
// events (what several sequencers write), system exclusive sent in packets
// kept whole at its first packet, format 0, 1 and 2, either division.
class FileParser {
public:
    // Keeps a reference, so the bytes must outlive the parser.
    explicit FileParser(const std::vector<std::uint8_t>& bytes) : bytes(bytes) {}

    // Moves the contents out at the end, so a parser serves for one call. Between rounds of the
    // loop, at stands on the first byte of a chunk.
    FileContents parse() {
        readHeader();
        // The announced number of tracks ends the loop, not the end of the file: whatever follows
        // the last announced track is not looked at.
        while (contents.tracks.size() < announced) {
            if (at + 8 > bytes.size()) {
                throw Unreadable("the header announces " + std::to_string(announced) +
                                 (announced == 1 ? " track" : " tracks") + ", the file ends after " +
                                 std::to_string(contents.tracks.size()));
            }
            const bool isTrack = std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                            bytes.begin() + static_cast<std::ptrdiff_t>(at) + 4, "MTrk");
            const std::size_t length = word(at + 4, 4);
            const std::size_t begin = at + 8;
            // Compared by subtraction, which cannot wrap: the check above puts begin at or before
            // the end of the file.
            if (length > bytes.size() - begin) {
                throw Unreadable(
                    (isTrack ? "track " + std::to_string(contents.tracks.size() + 1) : std::string("a chunk")) +
                    " at byte " + std::to_string(at) + " is cut short: it claims " + std::to_string(length) +
                    " bytes, the file has " + std::to_string(bytes.size() - begin) + " more");
            }
            if (isTrack) {
                readTrack(begin, begin + length);
            }
            at = begin + length; // a chunk of another type is skipped, as the standard asks
        }
        return std::move(contents);
    }

private:
    // Most significant byte first: 01 E0 gives 1 * 256 + 224 = 480. The caller has checked that
    // the bytes are there.
    std::size_t word(std::size_t from, int count) const {
        std::size_t value = 0;
        for (int i = 0; i < count; ++i) {
            value = value << 8 | bytes[from + static_cast<std::size_t>(i)];
        }
        return value;
    }

    void readHeader() {
        // 14 bytes are the chunk's 8-byte head and the three 16-bit fields read below.
        if (bytes.size() < 14 || !std::equal(bytes.begin(), bytes.begin() + 4, "MThd")) {
            throw Unreadable("no header: it does not begin with MThd");
        }
        const std::size_t length = word(4, 4);
        if (length < 6 || length > bytes.size() - 8) {
            throw Unreadable("a header of " + std::to_string(length) + " bytes");
        }
        contents.format = static_cast<int>(word(8, 2));
        announced = word(10, 2);
        contents.division = static_cast<int>(word(12, 2));
        // Ticks are later divided by this value, so 0 cannot be let through.
        if (contents.division == 0) {
            throw Unreadable("a division of 0");
        }
        // Uses the length the header claims, so extra bytes in a longer header are skipped.
        at = 8 + length;
    }

    // Where a track's fault lies.
    [[noreturn]] void fault(std::size_t where, const std::string& what) const {
        // readTrack adds its track before reading it, so the size is already this track's number,
        // counted from 1.
        throw Unreadable("track " + std::to_string(contents.tracks.size()) + " at byte " + std::to_string(where) +
                         ": " + what);
    }

    // A variable-length quantity of at most four bytes.
    std::size_t quantity(std::size_t& p, std::size_t end, const char* what) const {
        // Seven bits a byte, the high bit meaning that more follow: 81 48 gives 1 * 128 + 72 =
        // 200. On return p stands just after the quantity.
        std::size_t value = 0;
        for (int i = 0; i < 4; ++i) {
            if (p >= end) {
                fault(p, std::string("the track ends inside ") + what);
            }
            const std::uint8_t byte = bytes[p++];
            value = value << 7 | (byte & 0x7F);
            if ((byte & 0x80) == 0) {
                return value;
            }
        }
        // Four bytes have been consumed here, so p - 4 is where the quantity began.
        fault(p - 4, std::string(what) + " longer than four bytes");
    }

    void readTrack(std::size_t p, std::size_t end) {
        contents.tracks.emplace_back();
        MidiTrack& track = contents.tracks.back();
        // Room for the densest track (a delta and two data bytes an event) at once.
        track.events.reserve((end - p) / 3);
        std::int64_t tick = 0;
        std::uint8_t running = 0;                                                  // the last channel status
        std::optional<std::pair<std::int64_t, std::vector<std::uint8_t>>> pending; // system exclusive in packets
        while (p < end) {
            tick += static_cast<std::int64_t>(quantity(p, end, "a delta time"));
            if (p >= end) {
                fault(p, "the track ends after a delta time");
            }
            const std::size_t start = p;
            std::uint8_t status = bytes[p];
            if (status < 0x80) {
                if (running == 0) {
                    fault(p, "a data byte with no status before it");
                }
                status = running;
            } else {
                ++p;
            }
            if (status == 0xFF) {
                if (p >= end) {
                    fault(start, "the track ends inside a meta event");
                }
                const std::uint8_t type = bytes[p++];
                const std::size_t length = quantity(p, end, "a meta event's length");
                if (length > end - p) {
                    fault(start, "a meta event runs past its track");
                }
                if (type == 0x2F) {
                    contents.endTick = std::max(contents.endTick, tick);
                    return; // end of track: what follows inside the chunk is not read
                }
                meta(type, std::span(bytes).subspan(p, length), tick, track);
                p += length;
            } else if (status == 0xF0 || status == 0xF7) {
                const std::size_t length = quantity(p, end, "a system exclusive length");
                if (length > end - p) {
                    fault(start, "a system exclusive message runs past its track");
                }
                const auto data = std::span(bytes).subspan(p, length);
                p += length;
                exclusive(status, data, tick, pending, track);
            } else if (status >= 0xF0) {
                // A system common or real-time message has no place in a file: read past it.
                const int size = midi1::messageLength(status);
                p += static_cast<std::size_t>(std::max(size - 1, 0));
                if (p > end) {
                    fault(start, "the track ends inside a message");
                }
            } else {
                running = status;
                channelMessage(status, p, end, start, tick, track);
            }
        }
        contents.endTick = std::max(contents.endTick, tick); // a track that never said it ended
    }

    // A channel message's data bytes from p on (its status read already, or running).
    void channelMessage(std::uint8_t status, std::size_t& p, std::size_t end, std::size_t start, std::int64_t tick,
                        MidiTrack& track) {
        const std::size_t size = static_cast<std::size_t>(midi1::messageLength(status));
        std::uint8_t message[3] = {status, 0, 0};
        for (std::size_t i = 1; i < size; ++i, ++p) {
            if (p >= end) {
                fault(start, "the track ends inside a message");
            }
            if (bytes[p] >= 0x80) {
                fault(p, "a status byte where a data byte should be");
            }
            message[i] = bytes[p];
        }
        keep(track, tick, std::span<const std::uint8_t>(message, size));
    }

    void meta(std::uint8_t type, std::span<const std::uint8_t> data, std::int64_t tick, MidiTrack& track) {
        // The three bytes are microseconds a quarter note: 07 A1 20 is 500000, which gives 120
        // beats a minute. A value of 0 is ignored, as it would divide by zero.
        if (type == 0x51 && data.size() == 3) {
            const auto microseconds = static_cast<double>(data[0] << 16 | data[1] << 8 | data[2]);
            if (microseconds > 0) {
                contents.tempos.push_back({tick, 60000000.0 / microseconds});
            }
        } else if (type == 0x58 && data.size() >= 2 && data[0] > 0 && data[1] <= 7) {
            // The denominator is stored as a power of two: 6 and 3 mean 6/8. The limit of 7 on the
            // exponent keeps it at 128 or below.
            contents.signatures.push_back({tick, data[0], 1 << data[1]});
        } else if (type == 0x03 && track.name.empty() && !data.empty()) {
            // The first name that is not empty stays; later ones in the same track are ignored.
            track.name.assign(data.begin(), data.end());
        }
    }

    // F0 begins a message, whole or its first packet; F7 continues one sent
    // in packets, or, with none pending, escapes bytes of any kind (not kept).
    void exclusive(std::uint8_t status, std::span<const std::uint8_t> data, std::int64_t tick,
                   std::optional<std::pair<std::int64_t, std::vector<std::uint8_t>>>& pending, MidiTrack& track) {
        // The file leaves F0 out of the counted data, so it is put back in front. A new F0 also
        // replaces a message still waiting for its end, which is then lost.
        if (status == 0xF0) {
            pending.emplace(tick, std::vector<std::uint8_t>{0xF0});
        } else if (!pending) {
            return;
        }
        // The packets F0 43 12 and F7 34 F7 join to F0 43 12 34 F7; the F7 that introduces a
        // packet is not part of the message.
        pending->second.insert(pending->second.end(), data.begin(), data.end());
        // Only a closing F7 completes a message. One still open when its track ends is dropped
        // with the track's local state.
        if (!pending->second.empty() && pending->second.back() == midi1::status::endOfExclusive) {
            keep(track, pending->first, pending->second);
            pending.reset();
        }
    }

    void keep(MidiTrack& track, std::int64_t tick, std::span<const std::uint8_t> message) {
        // The time of 0.0 stands until parseMidiFile fills it in from the tick.
        track.events.push_back({0.0, message, tick});
        contents.lastTick = std::max(contents.lastTick, tick);
    }

    const std::vector<std::uint8_t>& bytes;
    FileContents contents;
    std::size_t announced = 0;
    std::size_t at = 0;
};

// Reads the whole file at once. The two checks before opening exist to give a missing path and a
// directory their own messages; with an error code passed in, they report trouble without throwing
// a filesystem error.
std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        throw SongError(path + ": no such file");
    }
    if (std::filesystem::is_directory(path, error)) {
        throw SongError(path + ": is a directory, not a MIDI file");
    }
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    // The stream was opened at its end, so its position is the file's size; -1 marks a file that
    // did not open.
    const std::streamoff size = file ? static_cast<std::streamoff>(file.tellg()) : -1;
    std::vector<std::uint8_t> bytes(size > 0 ? static_cast<std::size_t>(size) : 0);
    // The order matters: the size is tested first, then the stream goes back to the start, then
    // everything is read, and a short read counts as failure. An empty file passes and is turned
    // down by the parser for want of a header.
    if (size < 0 || !file.seekg(0) ||
        !file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        throw SongError(path + ": could not be read");
    }
    return bytes;
}

} // namespace

MidiSong readMidiFile(const std::string& path, double longestSeconds) {
    return parseMidiFile(fileBytes(path), path, longestSeconds);
}

namespace {

// The file's time signatures by beat, the last of any one beat kept, 4/4
// from the start where the file gives none there.
template <typename BeatAt>
std::vector<TimeSignature> timeSignaturesOf(std::vector<FileContents::Signature> signatures, BeatAt beatAt) {
    std::stable_sort(signatures.begin(), signatures.end(),
                     [](const auto& a, const auto& b) { return a.tick < b.tick; });
    std::vector<TimeSignature> result;
    for (const FileContents::Signature& signature : signatures) {
        const TimeSignature sig{beatAt(signature.tick), signature.numerator, signature.denominator};
        if (!result.empty() && result.back().beat == sig.beat) {
            result.back() = sig;
        } else {
            result.push_back(sig);
        }
    }
    if (result.empty() || result.front().beat > 0) {
        result.insert(result.begin(), {0.0, 4, 4});
    }
    return result;
}

} // namespace

MidiSong parseMidiFile(const std::vector<std::uint8_t>& bytes, const std::string& path, double longestSeconds) {
    FileContents reader;
    try {
        reader = FileParser(bytes).parse();
    } catch (const Unreadable& error) {
        throw SongError(path + ": not a readable Standard MIDI File (" + error.what() + ")");
    }

    MidiSong song;
    song.format = reader.format;
    const bool timeCode = (reader.division & 0x8000) != 0;
    // Time code: frames a second (29 stands for 29.97) times ticks a frame.
    double ticksPerSecond = 0;
    if (timeCode) {
        const int frames = -static_cast<signed char>(reader.division >> 8);
        const int ticks = reader.division & 0xFF;
        ticksPerSecond = (frames == 29 ? 29.97 : frames) * ticks;
        if (frames <= 0 || ticks == 0) {
            throw SongError(path + ": not a readable Standard MIDI File (a time code division of 0)");
        }
        song.ticksPerQuarter = 0;
    } else {
        song.ticksPerQuarter = reader.division;
        std::vector<TempoMap::Change> changes;
        for (const FileContents::Tempo& tempo : reader.tempos) {
            changes.push_back({static_cast<double>(tempo.tick) / reader.division, tempo.bpm});
        }
        song.tempo = TempoMap(std::move(changes));
    }
    const auto secondsAt = [&](std::int64_t tick) {
        return timeCode ? static_cast<double>(tick) / ticksPerSecond
                        : song.tempo.secondsAt(static_cast<double>(tick) / reader.division);
    };
    const auto beatAt = [&](std::int64_t tick) {
        return timeCode ? song.tempo.beatAt(static_cast<double>(tick) / ticksPerSecond)
                        : static_cast<double>(tick) / reader.division;
    };
    if (const double last = secondsAt(std::max(reader.endTick, reader.lastTick)); last > longestSeconds) {
        throw SongTooLong(path + ": lasts longer than accepted", last);
    }

    song.endBeat = beatAt(std::max(reader.endTick, reader.lastTick));
    song.tracks = std::move(reader.tracks);
    for (MidiTrack& track : song.tracks) {
        for (TimedMidi& event : track.events) {
            event.seconds = secondsAt(event.tick);
            // Time code has no grid of beats: its events are placed by their times.
            if (timeCode) {
                event.tick = -1;
            }
        }
        // A track's events come in the file's order, which is time order.
        if (!std::is_sorted(track.events.begin(), track.events.end(), byTime)) {
            std::stable_sort(track.events.begin(), track.events.end(), byTime);
        }
    }
    song.timeSignatures = timeSignaturesOf(std::move(reader.signatures), beatAt);
    return song;
}
