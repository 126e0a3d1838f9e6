#include "tools/midi_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <sstream>

// portsmf's headers lean on declarations they do not include.
#include <cstring>
#include <allegro.h>
#include <mfmidi.h>

#include "host/host_error.h"

namespace {

// A file read through portsmf's event-level reader: every message as the
// file has it, at its tick, and the tempo, time signature and name events.
class FileReader final : public Midifile_reader {
public:
    struct Event {
        long tick;
        std::vector<std::uint8_t> bytes;
    };
    struct Track {
        std::string name;
        std::vector<Event> events;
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
        static const std::vector<std::uint8_t> primer = {
            'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
            'M', 'T', 'r', 'k', 0, 0, 0, 12, 0, 0xFF, 0x01, 4, 'q', 'v', 'q', 'v', 0, 0xFF, 0x2F, 0};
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

    std::vector<Track> tracks;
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

    void Mf_on(int channel, int key, int velocity) override { channelMessage(0x90, channel, key, velocity); }
    void Mf_off(int channel, int key, int velocity) override { channelMessage(0x80, channel, key, velocity); }
    void Mf_pressure(int channel, int key, int value) override { channelMessage(0xA0, channel, key, value); }
    void Mf_controller(int channel, int number, int value) override { channelMessage(0xB0, channel, number, value); }
    void Mf_pitchbend(int channel, int lsb, int msb) override { channelMessage(0xE0, channel, lsb, msb); }
    void Mf_program(int channel, int program) override { channelMessage(0xC0, channel, program, -1); }
    void Mf_chanpressure(int channel, int value) override { channelMessage(0xD0, channel, value, -1); }
    // A message sent in packets comes as its first packet here and the rest
    // as arbitrary data: it is kept whole, at the first packet's time, once
    // a packet ends it with F7.
    void Mf_sysex(int length, unsigned char* message) override {
        pending.reset();
        if (length <= 0 || message[0] != 0xF0 || tracks.empty() || !timeIsValid()) {
            return;
        }
        Event event{Mf_currtime, std::vector<std::uint8_t>(message, message + length)};
        if (event.bytes.back() == 0xF7) {
            tracks.back().events.push_back(std::move(event));
        } else {
            pending = std::move(event);
        }
    }
    void Mf_arbitrary(int length, unsigned char* bytes) override {
        if (!pending || length <= 0) {
            return; // an escape, not a continuation
        }
        pending->bytes.insert(pending->bytes.end(), bytes, bytes + length);
        if (pending->bytes.back() == 0xF7) {
            tracks.back().events.push_back(std::move(*pending));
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

    void channelMessage(int status, int channel, int data1, int data2) {
        if (tracks.empty() || !timeIsValid()) {
            return;
        }
        std::vector<std::uint8_t> message = {static_cast<std::uint8_t>(status | (channel & 15)),
                                             static_cast<std::uint8_t>(data1 & 0x7F)};
        if (data2 >= 0) {
            message.push_back(static_cast<std::uint8_t>(data2 & 0x7F));
        }
        tracks.back().events.push_back({Mf_currtime, std::move(message)});
    }

    // Forgets what the priming run found; the library keeps its buffer.
    void clearFindings() {
        tracks.clear();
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
    std::optional<Event> pending; // a system exclusive message not yet ended
};

std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        throw HostError(path + ": no such file");
    }
    if (std::filesystem::is_directory(path, error)) {
        throw HostError(path + ": is a directory, not a MIDI file");
    }
    std::ifstream file(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.good() && !file.eof()) {
        throw HostError(path + ": could not be read");
    }
    return bytes;
}

bool byTime(const TimedMidi& a, const TimedMidi& b) { return a.seconds < b.seconds; }

} // namespace

std::vector<TimedMidi> MidiSong::merged() const {
    std::vector<TimedMidi> events;
    for (const MidiTrack& track : tracks) {
        events.insert(events.end(), track.events.begin(), track.events.end());
    }
    std::stable_sort(events.begin(), events.end(), byTime);
    return events;
}

MidiSong readMidiFile(const std::string& path) { return parseMidiFile(fileBytes(path), path); }

MidiSong parseMidiFile(const std::vector<std::uint8_t>& bytes, const std::string& path) {
    FileReader reader(bytes);
    if (!reader.read()) {
        throw HostError(path + ": not a readable Standard MIDI File (" + reader.why() + ")");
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
            throw HostError(path + ": not a readable Standard MIDI File (a time code division of 0)");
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

    for (FileReader::Track& source : reader.tracks) {
        MidiTrack& track = song.tracks.emplace_back();
        track.name = source.name;
        for (FileReader::Event& event : source.events) {
            track.events.push_back({secondsAt(event.tick), std::move(event.bytes)});
        }
        std::stable_sort(track.events.begin(), track.events.end(), byTime);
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

namespace {

// Builds the sequence in beats, so that each event's tick comes from its
// beat on the song's own map, whatever the file's rounding of the tempo.
// A track's events are sorted here and appended: the library's own insert
// searches from the start, which makes long tracks quadratic.
struct SeqWriter {
    Alg_seq seq;
    const TempoMap* tempo = nullptr;
    std::vector<std::unique_ptr<Alg_event>> events; // of the track being built

    double unitsPerBeat = 1; // see writeMidiFile

    double beat(double seconds) const { return tempo->beatAt(seconds) * unitsPerBeat; }

    void keep(Alg_event* event) { events.emplace_back(event); }

    void addUpdate(double seconds, int channel, int key, const char* attribute, double value) {
        Alg_update* update = seq.create_update(beat(seconds), channel, key);
        update->set_real_value(attribute, value);
        keep(update);
    }

    void addTrack(int track, const MidiTrack& source, double end) {
        seq.add_track(track);
        events.clear();
        Alg_update* name = seq.create_update(0, -1, -1);
        name->set_string_value("tracknames", source.name.c_str());
        keep(name);

        struct Open {
            double start;
            int velocity;
        };
        std::map<int, Open> open; // by channel and key
        const auto close = [&](int channelKey, double when) {
            const auto found = open.find(channelKey);
            if (found == open.end()) {
                return;
            }
            const int key = channelKey & 0x7F;
            const double start = beat(found->second.start);
            keep(seq.create_note(start, channelKey >> 7, key, static_cast<float>(key),
                                 static_cast<float>(found->second.velocity), beat(when) - start));
            open.erase(found);
        };
        char attribute[32];
        for (const TimedMidi& event : source.events) {
            const std::vector<std::uint8_t>& m = event.bytes;
            if (m.empty()) {
                continue;
            }
            if (m[0] == 0xF0) {
                std::string hex;
                for (std::uint8_t byte : m) {
                    char digits[3];
                    std::snprintf(digits, sizeof digits, "%02x", byte);
                    hex += digits;
                }
                Alg_update* sysex = seq.create_update(beat(event.seconds), -1, -1);
                sysex->set_string_value("sysexs", hex.c_str());
                keep(sysex);
                continue;
            }
            const int status = m[0] & 0xF0;
            const int channel = m[0] & 0x0F;
            const int data1 = m.size() > 1 ? m[1] : 0;
            const int data2 = m.size() > 2 ? m[2] : 0;
            switch (status) {
            case 0x90:
                close((channel << 7) | data1, event.seconds);
                if (data2 > 0) {
                    open[(channel << 7) | data1] = {event.seconds, data2};
                }
                break;
            case 0x80:
                close((channel << 7) | data1, event.seconds);
                break;
            case 0xA0:
                addUpdate(event.seconds, channel, data1, "pressurer", data2 / 127.0);
                break;
            case 0xB0:
                std::snprintf(attribute, sizeof attribute, "control%dr", data1);
                addUpdate(event.seconds, channel, -1, attribute, data2 / 127.0);
                break;
            case 0xC0: {
                Alg_update* program = seq.create_update(beat(event.seconds), channel, -1);
                program->set_integer_value("programi", data1);
                keep(program);
                break;
            }
            case 0xD0:
                addUpdate(event.seconds, channel, -1, "pressurer", data1 / 127.0);
                break;
            case 0xE0:
                addUpdate(event.seconds, channel, -1, "bendr", (((data2 << 7) | data1) - 8192) / 8192.0);
                break;
            default:
                break;
            }
        }
        while (!open.empty()) {
            close(open.begin()->first, end);
        }
        std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a->time < b->time; });
        Alg_track* target = seq.track(track);
        for (std::unique_ptr<Alg_event>& event : events) {
            target->append(event.release());
        }
        events.clear();
    }
};

} // namespace

namespace {

// The division's 15 bits; the 16th means time code.
constexpr int largestTicksPerQuarter = 0x7FFF;

} // namespace

int writtenTicksPerQuarter(int ticksPerQuarter) {
    constexpr int everyRate = 960;
    if (ticksPerQuarter <= 0) {
        return everyRate;
    }
    const long both = std::lcm(static_cast<long>(ticksPerQuarter), static_cast<long>(everyRate));
    return both <= largestTicksPerQuarter ? static_cast<int>(both) : std::min(ticksPerQuarter, largestTicksPerQuarter);
}

// portsmf writes 600 ticks to its beat, whatever the music's resolution. The
// sequence is built in units of 600 ticks at the resolution wanted, with each
// tempo's value kept (microseconds per quarter are what the file stores), and
// the header then says how many ticks a quarter has.
void writeMidiFile(const std::string& path, const MidiSong& song) {
    constexpr int portsmfTicks = 600;
    const int resolution = song.ticksPerQuarter > 0 ? song.ticksPerQuarter : writtenTicksPerQuarter(0);
    if (resolution > largestTicksPerQuarter) {
        throw HostError("a resolution of " + std::to_string(resolution) + " ticks a quarter does not fit a MIDI file");
    }
    auto writer = std::make_unique<SeqWriter>();
    writer->tempo = &song.tempo;
    writer->unitsPerBeat = static_cast<double>(resolution) / portsmfTicks;
    Alg_seq& seq = writer->seq;
    seq.convert_to_beats();
    for (const TempoMap::Change& change : song.tempo.changes()) {
        seq.insert_tempo(change.bpm, change.beat * writer->unitsPerBeat);
    }
    for (const TimeSignature& signature : song.timeSignatures) {
        seq.set_time_sig(signature.beat * writer->unitsPerBeat, signature.numerator, signature.denominator);
    }
    double end = 0;
    for (const MidiTrack& track : song.tracks) {
        for (const TimedMidi& event : track.events) {
            end = std::max(end, event.seconds);
        }
    }
    for (std::size_t i = 0; i < song.tracks.size(); ++i) {
        std::vector<TimedMidi> events = song.tracks[i].events;
        std::stable_sort(events.begin(), events.end(), byTime);
        writer->addTrack(static_cast<int>(i) + 1, {song.tracks[i].name, std::move(events)}, end);
    }
    std::ostringstream written(std::ios::binary);
    seq.smf_write(written);
    std::string bytes = std::move(written).str();
    // "MThd", a length of 6, format, track count, then the division.
    static const std::string header("MThd\0\0\0\6", 8);
    if (bytes.size() < 14 || bytes.compare(0, header.size(), header) != 0 ||
        static_cast<std::uint8_t>(bytes[12]) != (portsmfTicks >> 8) ||
        static_cast<std::uint8_t>(bytes[13]) != (portsmfTicks & 0xFF)) {
        throw HostError("portsmf wrote a header other than the one expected");
    }
    bytes[12] = static_cast<char>(resolution >> 8);
    bytes[13] = static_cast<char>(resolution & 0xFF);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file.flush()) {
        throw HostError("could not write the MIDI file");
    }
}
