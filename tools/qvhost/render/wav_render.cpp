/*
 * Turns a list of timed MIDI events into a 16-bit stereo WAV file through the synthesizer.
 * renderWav checks the soundfont, then runs synthesize once or twice: without a given gain, a
 * first pass only measures the peak, and wavGainFor turns that into the factor for the pass that
 * writes. synthesize owns the time loop, feeding due events to play and handing each period's
 * samples to a callback, so both passes share one path. Failures leave as CommandError.
 */
#include "tools/qvhost/render/wav_render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include <fluidsynth.h>
#include <sndfile.h>

#include "tools/common/command_error.h"
#include "midi/midi1.h"

namespace midi1 = gmpi::midi1;

namespace {

// Also the size of the sample buffers below, so no period may hand over more frames than this.
constexpr int periodFrames = 64;

// The destroy function is a template argument, so the deleter holds no data and a smart pointer
// with it needs no deleter passed in.
template <typename T, void (*destroy)(T*)>
struct Deleter {
    void operator()(T* object) const { destroy(object); }
};
using Settings = std::unique_ptr<fluid_settings_t, Deleter<fluid_settings_t, delete_fluid_settings>>;
using Synth = std::unique_ptr<fluid_synth_t, Deleter<fluid_synth_t, delete_fluid_synth>>;

// The library reports through its log; the tool reports once, itself.
void silenceLibrary() {
    // A static's initializer runs once per process, even with several threads, so later calls cost
    // nothing. A null function turns that level's messages off.
    static const bool silenced = [] {
        for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level) {
            fluid_set_log_function(level, nullptr, nullptr);
        }
        return true;
    }();
    (void)silenced;
}

// A RIFF file of SoundFont 2 or 3 ("sfbk") or of DLS ("DLS "). Checked before
// the synthesizer sees the file: its loaders report other files on the
// terminal, past any log function.
bool looksLikeASoundfont(const std::string& path) {
    // The 12 bytes are the RIFF id, a 4-byte size that is not looked at, and the form type at
    // offset 8. A file shorter than that fails the read and is refused.
    std::array<char, 12> head{};
    std::ifstream file(path, std::ios::binary);
    if (!file.read(head.data(), head.size())) {
        return false;
    }
    return std::memcmp(head.data(), "RIFF", 4) == 0 &&
           (std::memcmp(head.data() + 8, "sfbk", 4) == 0 || std::memcmp(head.data() + 8, "DLS ", 4) == 0);
}

void play(fluid_synth_t* synth, gmpi::midi1::Bytes m) {
    // Taken before the channel test, which would drop it. Leaving out both framing bytes, a
    // message of 6 bytes passes on 4, starting at m[1].
    if (midi1::isSystemExclusive(m)) {
        // The synthesizer takes the bytes between F0 and F7.
        fluid_synth_sysex(synth, reinterpret_cast<const char*>(m.data() + 1), static_cast<int>(m.size() - 2), nullptr,
                          nullptr, nullptr, 0);
        return;
    }
    // Other system messages, such as clock, have no channel to play on and are ignored.
    if (!midi1::isChannelMessage(m)) {
        return;
    }
    const int channel = midi1::channelOf(m);
    if (midi1::isNoteOn(m)) {
        fluid_synth_noteon(synth, channel, midi1::noteOf(m), midi1::velocityOf(m));
        return;
    }
    if (midi1::isNoteOff(m)) {
        fluid_synth_noteoff(synth, channel, midi1::noteOf(m));
        return;
    }
    switch (midi1::kindOf(m[0])) {
    case midi1::status::polyPressure: fluid_synth_key_pressure(synth, channel, m[1], m[2]); break;
    case midi1::status::controlChange:
        fluid_synth_cc(synth, channel, midi1::controllerOf(m), midi1::controllerValueOf(m));
        break;
    case midi1::status::programChange: fluid_synth_program_change(synth, channel, m[1]); break;
    case midi1::status::channelPressure: fluid_synth_channel_pressure(synth, channel, m[1]); break;
    case midi1::status::pitchBend: fluid_synth_pitch_bend(synth, channel, midi1::pitchBendOf(m)); break;
    default: break;
    }
}

// The synthesizer over the events, a period at a time: each period's
// samples go to `take` (left, right, frames).
template <typename Take>
void synthesize(const std::vector<TimedMidi>& events, double seconds, int sampleRate, const std::string& soundfont,
                Take take) {
    // Each call builds its own synthesizer and loads the soundfont again, so no held note or
    // controller of the first pass reaches the second. The settings are declared first and so
    // destroyed last, as the synthesizer must not outlive them.
    Settings settings(new_fluid_settings());
    if (!settings) {
        throw CommandError("could not start the synthesizer");
    }
    // Set before the synthesizer is made, since it takes its rate from the settings at creation.
    fluid_settings_setnum(settings.get(), "synth.sample-rate", sampleRate);
    Synth synth(new_fluid_synth(settings.get()));
    if (!synth) {
        throw CommandError("could not start the synthesizer");
    }
    // The 1 resets the channels' presets, so that they take their instruments from this soundfont.
    if (fluid_synth_sfload(synth.get(), soundfont.c_str(), 1) == FLUID_FAILED) {
        throw CommandError(soundfont + ": not a soundfont the synthesizer can load");
    }
    // Rounded up, so a last part of a frame is kept: 48000.48 frames become 48001.
    const auto frames = static_cast<std::int64_t>(std::ceil(seconds * sampleRate));
    std::array<float, periodFrames> left{};
    std::array<float, periodFrames> right{};
    std::size_t next = 0;
    for (std::int64_t start = 0; start < frames; start += periodFrames) {
        // The index runs on across periods, so the events must be sorted by time: an early one
        // behind a later one would wait for it. At 48000 Hz an event at 0.002 s is frame 96 and is
        // played before the period of frames 64 to 127. Events beyond the last period are not
        // played.
        for (; next < events.size() && std::llround(events[next].seconds * sampleRate) < start + periodFrames; ++next) {
            play(synth.get(), events[next].bytes);
        }
        // The last period may be short: 100 frames are made as 64 and then 36.
        const int count = static_cast<int>(std::min<std::int64_t>(periodFrames, frames - start));
        if (fluid_synth_write_float(synth.get(), count, left.data(), 0, 1, right.data(), 0, 1) != FLUID_OK) {
            throw CommandError("the synthesizer stopped");
        }
        take(left.data(), right.data(), count);
    }
}

} // namespace

double wavGainFor(float peak, std::optional<double> gainDb) {
    if (gainDb) {
        return std::pow(10.0, *gainDb / 20);
    }
    return peak > 0 ? wavPeak / peak : 1.0;
}

void renderWav(const std::string& path, const std::vector<TimedMidi>& events, double seconds, int sampleRate,
               const std::string& soundfont, std::optional<double> gainDb,
               const std::function<void(double)>& progress) {
    const double passes = gainDb ? 1 : 2;
    // Two passes count double, so progress reaches one half when the peak is known. The lower
    // bound of 1 keeps the divisor above zero for an empty render.
    const double total = std::max(1.0, std::ceil(seconds * sampleRate)) * passes;
    double frames = 0;
    const auto tell = [&](int count) {
        frames += count;
        if (progress) {
            progress(frames / total);
        }
    };
    silenceLibrary();
    // With an error code the test answers false for a path it cannot examine instead of throwing a
    // filesystem error, so the user gets the message below. Both soundfont tests come before the
    // WAV file is opened, so a refused soundfont leaves no output behind.
    std::error_code missing;
    if (!std::filesystem::is_regular_file(soundfont, missing)) {
        throw CommandError(soundfont +
                           ": no such soundfont (Debian's fluid-soundfont-gm has one; --sf2 picks another)");
    }
    if (!looksLikeASoundfont(soundfont)) {
        throw CommandError(soundfont + ": not a soundfont the synthesizer can load");
    }
    // The peak first, unless the gain is given: the synthesizer plays the
    // same events the same way twice, so the second pass can be scaled.
    float peak = 0;
    if (!gainDb) {
        synthesize(events, seconds, sampleRate, soundfont, [&](const float* left, const float* right, int count) {
            for (int i = 0; i < count; ++i) {
                // One peak for both channels, since a single gain keeps their balance.
                peak = std::max({peak, std::abs(left[i]), std::abs(right[i])});
            }
            tell(count);
        });
    }
    const double gain = wavGainFor(peak, gainDb);

    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // The deleter closes the file when a throw leaves this function early.
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(sf_open(path.c_str(), SFM_WRITE, &info), sf_close);
    if (!file) {
        throw CommandError("could not open the WAV file");
    }
    std::array<short, 2 * periodFrames> pcm{};
    synthesize(events, seconds, sampleRate, soundfont, [&](const float* left, const float* right, int count) {
        const auto sample = [gain](float value) {
            // Clamped before the conversion, as a given gain can push samples past full scale and
            // out of a short's range. Full scale becomes 32767 or -32767.
            return static_cast<short>(std::lround(std::clamp(value * gain, -1.0, 1.0) * 32767));
        };
        for (int i = 0; i < count; ++i) {
            // The file wants left and right interleaved: frame 3 goes to places 6 and 7.
            pcm[2 * i] = sample(left[i]);
            pcm[2 * i + 1] = sample(right[i]);
        }
        // This call counts frames, not single samples, so count is not doubled.
        if (sf_writef_short(file.get(), pcm.data(), count) != count) {
            throw CommandError("could not write the WAV file");
        }
        tell(count);
    });
    // Closed by hand because a deleter's result is lost, and closing can still fail to write.
    // Releasing first prevents a second close.
    if (sf_close(file.release()) != 0) {
        throw CommandError("could not write the WAV file");
    }
}
