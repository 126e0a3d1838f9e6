#include "tools/midi_file.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <memory>

#include <glib.h>
#include <smf.h>

#include "host/host_error.h"

namespace {

constexpr int pulsesPerQuarter = 960;

struct SmfDeleter {
    void operator()(smf_t* smf) const { smf_delete(smf); }
};
using SmfPointer = std::unique_ptr<smf_t, SmfDeleter>;

// libsmf reports problems through the log; the tool reports them once, itself.
void quietLog(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

void silenceLibrary() {
    static const bool silenced = [] {
        g_log_set_default_handler(quietLog, nullptr);
        return true;
    }();
    (void)silenced;
}

} // namespace

std::vector<MidiTrack> readMidiTracks(const std::string& path) {
    silenceLibrary();
    SmfPointer smf(smf_load(path.c_str()));
    if (!smf) {
        throw HostError(path + ": not a readable Standard MIDI File");
    }
    std::vector<MidiTrack> tracks(static_cast<std::size_t>(std::max(smf->number_of_tracks, 0)));
    smf_rewind(smf.get());
    while (smf_event_t* event = smf_get_next_event(smf.get())) {
        const auto index = static_cast<std::size_t>(event->track_number - 1);
        if (index >= tracks.size() || event->midi_buffer_length < 1) {
            continue;
        }
        if (smf_event_is_metadata(event)) {
            if (event->midi_buffer_length > 1 && event->midi_buffer[1] == 0x03 && tracks[index].name.empty()) {
                if (char* text = smf_event_extract_text(event)) {
                    tracks[index].name = text;
                    free(text);
                }
            }
            continue;
        }
        const std::uint8_t status = event->midi_buffer[0];
        if (status < 0x80 || (status >= 0xF1 && status != 0xF0)) {
            continue; // system common and real time have no place in a file's channel data
        }
        tracks[index].events.push_back(
            {event->time_seconds,
             std::vector<std::uint8_t>(event->midi_buffer, event->midi_buffer + event->midi_buffer_length)});
    }
    return tracks;
}

std::vector<TimedMidi> readMidiFile(const std::string& path) {
    std::vector<TimedMidi> events;
    for (MidiTrack& track : readMidiTracks(path)) {
        events.insert(events.end(), track.events.begin(), track.events.end());
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const TimedMidi& a, const TimedMidi& b) { return a.seconds < b.seconds; });
    return events;
}

void writeMidiFile(const std::string& path, const std::vector<MidiTrack>& tracks, double bpm) {
    silenceLibrary();
    SmfPointer smf(smf_new());
    if (!smf || smf_set_ppqn(smf.get(), pulsesPerQuarter) != 0) {
        throw HostError("could not create a MIDI file");
    }
    const double pulsesPerSecond = bpm / 60.0 * pulsesPerQuarter;
    bool first = true;
    for (const MidiTrack& source : tracks) {
        smf_track_t* track = smf_track_new();
        smf_add_track(smf.get(), track);
        if (first) {
            const auto microseconds = static_cast<std::uint32_t>(std::lround(60000000.0 / bpm));
            std::uint8_t tempo[6] = {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(microseconds >> 16),
                                     static_cast<std::uint8_t>(microseconds >> 8), static_cast<std::uint8_t>(microseconds)};
            smf_track_add_event_pulses(track, smf_event_new_from_pointer(tempo, 6), 0);
            first = false;
        }
        smf_track_add_event_pulses(track, smf_event_new_textual(0x03, source.name.c_str()), 0);
        std::vector<TimedMidi> events = source.events;
        std::stable_sort(events.begin(), events.end(),
                         [](const TimedMidi& a, const TimedMidi& b) { return a.seconds < b.seconds; });
        for (const TimedMidi& event : events) {
            smf_event_t* smfEvent =
                smf_event_new_from_pointer(const_cast<std::uint8_t*>(event.bytes.data()), static_cast<int>(event.bytes.size()));
            if (smfEvent == nullptr) {
                throw HostError("could not store a MIDI message");
            }
            smf_track_add_event_pulses(track, smfEvent, static_cast<int>(std::llround(event.seconds * pulsesPerSecond)));
        }
    }
    if (smf_save(smf.get(), path.c_str()) != 0) {
        throw HostError(path + ": could not write the MIDI file");
    }
}
