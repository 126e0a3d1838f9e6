#include "song/midi_file_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

// portsmf's headers lean on declarations they do not include.
#include <cstring>
#include <allegro.h>
#include <mfmidi.h>

#include "song/song_error.h"
#include "midi/midi1.h"

namespace midi1 = gmpi::midi1;

namespace {

// A file read through portsmf's event-level reader: every message as the
// file has it, at its tick (its time in seconds comes once the tempo map is
// known), and the tempo, time signature and name events.
class FileReader final : public Midifile_reader {
public:
    // A system exclusive message being put together from its packets.
    struct Pending {
        long tick;
        std::vector<std::uint8_t> bytes;
    };
    struct Tempo {
        long tick;
        double bpm;
    };
    struct Signature {
        long tick;
        int numerator;
        int denominator;
    };

    explicit FileReader(const std::vector<std::uint8_t>& bytes) : bytes(bytes) {
        Mf_nomerge = 0; // system exclusive sent in packets arrives whole
        Mf_skipinit = 0;
    }

    // False, with error() telling why, for a file that is not all readable.
    bool read() {
        // The library reads the fields of a tempo, time signature or other
        // known meta event from its message buffer whatever the event's
        // length, and allocates that buffer only for the first message with
        // data: a meta event of length 0 first in a file would be read
        // through a null pointer. A first run over a well-formed file of our
        // own allocates the buffer; short events then read stale bytes
        // inside it, and a file with one is malformed anyway.
        static const std::vector<std::uint8_t> primer = {'M',  'T', 'h', 'd', 0,   0,   0, 6,    0,    0,  0, 1,
                                                         0,    96,  'M', 'T', 'r', 'k', 0, 0,    0,    12, 0, 0xFF,
                                                         0x01, 4,   'q', 'v', 'q', 'v', 0, 0xFF, 0x2F, 0};
        source = &primer;
        midifile();
        clearFindings();
        source = &bytes;
        midifile();
        finalize();
        if (error.empty() && !headerSeen) {
            error = "no header";
        }
        return error.empty();
    }

    const std::string& why() const { return error; }

    std::vector<MidiTrack> tracks; // events at their ticks, not timed yet
    long lastTick = 0;
    std::vector<Tempo> tempos;
    std::vector<Signature> signatures;
    int format = 0;
    int division = 0;

protected:
    void* Mf_malloc(size_t size) override { return std::malloc(size); }
    void Mf_free(void* object, size_t) override { std::free(object); }
    int Mf_getc() override { return position < source->size() ? (*source)[position++] : EOF; }
    void Mf_error(char* message) override {
        if (error.empty()) {
            error = message;
        }
    }
    void Mf_header(int fileFormat, int, int fileDivision) override {
        headerSeen = true;
        format = fileFormat;
        division = fileDivision;
        if (division == 0) {
            Mf_error(const_cast<char*>("a division of 0"));
        }
    }
    void Mf_starttrack() override {
        tracks.emplace_back();
        pending.reset();
    }
    void Mf_endtrack() override {}
    void Mf_eot() override {}

    void Mf_on(int channel, int key, int velocity) override {
        channelMessage(midi1::status::noteOn, channel, key, velocity);
    }
    void Mf_off(int channel, int key, int velocity) override {
        channelMessage(midi1::status::noteOff, channel, key, velocity);
    }
    void Mf_pressure(int channel, int key, int value) override {
        channelMessage(midi1::status::polyPressure, channel, key, value);
    }
    void Mf_controller(int channel, int number, int value) override {
        channelMessage(midi1::status::controlChange, channel, number, value);
    }
    void Mf_pitchbend(int channel, int lsb, int msb) override {
        channelMessage(midi1::status::pitchBend, channel, lsb, msb);
    }
    void Mf_program(int channel, int program) override {
        channelMessage(midi1::status::programChange, channel, program, 0);
    }
    void Mf_chanpressure(int channel, int value) override {
        channelMessage(midi1::status::channelPressure, channel, value, 0);
    }
    // A message sent in packets comes as its first packet here and the rest
    // as arbitrary data: it is kept whole, at the first packet's time, once
    // a packet ends it with F7.
    void Mf_sysex(int length, unsigned char* message) override {
        pending.reset();
        if (length <= 0 || message[0] != midi1::status::systemExclusive || tracks.empty() || !timeIsValid()) {
            return;
        }
        if (message[length - 1] == midi1::status::endOfExclusive) {
            keep(Mf_currtime, std::span<const std::uint8_t>(message, static_cast<std::size_t>(length)));
        } else {
            pending = Pending{Mf_currtime, std::vector<std::uint8_t>(message, message + length)};
        }
    }
    void Mf_arbitrary(int length, unsigned char* bytes) override {
        if (!pending || length <= 0) {
            return; // an escape, not a continuation
        }
        pending->bytes.insert(pending->bytes.end(), bytes, bytes + length);
        if (pending->bytes.back() == midi1::status::endOfExclusive) {
            keep(pending->tick, pending->bytes);
            pending.reset();
        }
    }

    void Mf_tempo(int microsecondsPerQuarter) override {
        if (microsecondsPerQuarter > 0 && timeIsValid()) {
            tempos.push_back({Mf_currtime, 60000000.0 / microsecondsPerQuarter});
        }
    }
    void Mf_timesig(int numerator, int power, int, int) override {
        if (numerator > 0 && power >= 0 && power <= 7 && timeIsValid()) {
            signatures.push_back({Mf_currtime, numerator, 1 << power});
        }
    }
    void Mf_text(int type, int length, unsigned char* text) override {
        if (type == 3 && !tracks.empty() && tracks.back().name.empty() && length > 0) {
            tracks.back().name.assign(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
        }
    }

    void Mf_chanprefix(int) override {}
    void Mf_portprefix(int) override {}
    void Mf_metamisc(int, int, unsigned char*) override {}
    void Mf_seqnum(int) override {}
    void Mf_smpte(int, int, int, int, int) override {}
    void Mf_keysig(int, int) override {}
    void Mf_sqspecific(int, unsigned char*) override {}

private:
    // The library adds up delta times of any length: a file's time is
    // valid from 0 to what 32-bit deltas can reach.
    bool timeIsValid() {
        if (Mf_currtime < 0 || Mf_currtime > 0xFFFFFFFFL) {
            Mf_error(const_cast<char*>("a delta time out of range"));
            return false;
        }
        return true;
    }

    void channelMessage(std::uint8_t kind, int channel, int data1, int data2) {
        if (tracks.empty() || !timeIsValid()) {
            return;
        }
        keep(Mf_currtime,
             midi1::makeChannelMessage(kind, static_cast<std::uint8_t>(channel), static_cast<std::uint8_t>(data1),
                                       static_cast<std::uint8_t>(data2)));
    }

    void keep(long tick, gmpi::midi::message_bytes bytes) {
        tracks.back().events.push_back({0.0, std::move(bytes), tick});
        lastTick = std::max(lastTick, tick);
    }

    // Forgets what the priming run found; the library keeps its buffer.
    void clearFindings() {
        tracks.clear();
        lastTick = 0;
        tempos.clear();
        signatures.clear();
        format = 0;
        division = 0;
        position = 0;
        headerSeen = false;
        error.clear();
        pending.reset();
    }

    const std::vector<std::uint8_t>& bytes;
    const std::vector<std::uint8_t>* source = &bytes;
    std::size_t position = 0;
    bool headerSeen = false;
    std::string error;
    std::optional<Pending> pending; // a system exclusive message not yet ended
};

std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        throw SongError(path + ": no such file");
    }
    if (std::filesystem::is_directory(path, error)) {
        throw SongError(path + ": is a directory, not a MIDI file");
    }
    std::ifstream file(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.good() && !file.eof()) {
        throw SongError(path + ": could not be read");
    }
    return bytes;
}

} // namespace

MidiSong readMidiFile(const std::string& path, double longestSeconds) {
    return parseMidiFile(fileBytes(path), path, longestSeconds);
}

MidiSong parseMidiFile(const std::vector<std::uint8_t>& bytes, const std::string& path, double longestSeconds) {
    FileReader reader(bytes);
    if (!reader.read()) {
        throw SongError(path + ": not a readable Standard MIDI File (" + reader.why() + ")");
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
        for (const FileReader::Tempo& tempo : reader.tempos) {
            changes.push_back({static_cast<double>(tempo.tick) / reader.division, tempo.bpm});
        }
        song.tempo = TempoMap(std::move(changes));
    }
    const auto secondsAt = [&](long tick) {
        return timeCode ? tick / ticksPerSecond : song.tempo.secondsAt(static_cast<double>(tick) / reader.division);
    };
    const auto beatAt = [&](long tick) {
        return timeCode ? song.tempo.beatAt(tick / ticksPerSecond) : static_cast<double>(tick) / reader.division;
    };
    if (const double last = secondsAt(reader.lastTick); last > longestSeconds) {
        throw SongTooLong(path + ": lasts longer than accepted", last);
    }

    song.tracks = std::move(reader.tracks);
    for (MidiTrack& track : song.tracks) {
        for (TimedMidi& event : track.events) {
            event.seconds = secondsAt(static_cast<long>(event.tick));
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
    std::stable_sort(reader.signatures.begin(), reader.signatures.end(),
                     [](const auto& a, const auto& b) { return a.tick < b.tick; });
    for (const FileReader::Signature& signature : reader.signatures) {
        const TimeSignature sig{beatAt(signature.tick), signature.numerator, signature.denominator};
        if (!song.timeSignatures.empty() && song.timeSignatures.back().beat == sig.beat) {
            song.timeSignatures.back() = sig;
        } else {
            song.timeSignatures.push_back(sig);
        }
    }
    if (song.timeSignatures.empty() || song.timeSignatures.front().beat > 0) {
        song.timeSignatures.insert(song.timeSignatures.begin(), {0.0, 4, 4});
    }
    return song;
}
