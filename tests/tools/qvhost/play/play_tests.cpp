// qvhost play on a JACK server of the test's own, as a musician plays it: a
// sender client plays keys (and clock) into it, a receiver records what it
// plays, with the frames it played them at.
#include <algorithm>
#include <cctype>
#include <array>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/transport.h>

#include "midi/midi1.h"
#include "tests/support/test_directory.h"
#include "tests/tools/qvhost/play/jack_fixture.h"
#include "tools/qvhost/arpeggio_settings.h"

namespace {

namespace fs = std::filesystem;
using Message = JackRecorder::Message;

constexpr std::uint64_t rate = 48000;
constexpr std::uint64_t sixteenth = 6000; // at 120 BPM

std::string slurp(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

bool isNoteOn(const Message& m) { return gmpi::midi1::isNoteOn(m.bytes); }
bool isNoteOff(const Message& m) { return gmpi::midi1::isNoteOff(m.bytes); }

// Every note started is ended later, and nothing is left sounding.
void expectNothingHangs(const std::vector<Message>& messages) {
    std::map<int, int> open;
    for (const Message& m : messages) {
        if (isNoteOn(m)) {
            ++open[m.bytes[1]];
        } else if (isNoteOff(m) && open[m.bytes[1]] > 0) {
            --open[m.bytes[1]];
        }
    }
    for (const auto& [note, count] : open) {
        EXPECT_EQ(count, 0) << "note " << note << " still sounds";
    }
}

std::vector<Message> noteOns(const std::vector<Message>& messages) {
    std::vector<Message> ons;
    std::copy_if(messages.begin(), messages.end(), std::back_inserter(ons), isNoteOn);
    return ons;
}

class PlayTest : public ::testing::Test {
protected:
    void SetUp() override { dir = freshTestDirectory("qvhost-play"); }
    void TearDown() override { fs::remove_all(dir); }

    // A server of the test's own, a sender that plays into qvhost and a
    // receiver that records what it plays.
    struct Rig {
        explicit Rig(int periodFrames, JackServer::Timing timing = JackServer::Timing::Synchronous)
                : server(periodFrames, timing), sender(server.name(), "sender"), receiver(server.name(), "receiver") {}
        JackServer server;
        JackRecorder sender;
        JackRecorder receiver;
    };

    // qvhost play (or the probe) on the rig's server, with sender and receiver connected.
    std::unique_ptr<Child> play(Rig& rig, const std::vector<std::string>& options, const char* program = QVHOST_PATH,
                                const char* module = ARPEGGIATOR_MODULE_PATH) {
        std::vector<std::string> arguments = {program, "play", module};
        arguments.insert(arguments.end(), options.begin(), options.end());
        auto child = std::make_unique<Child>(arguments, rig.server.name(), (dir / "output.txt").string());
        EXPECT_TRUE(rig.sender.connectTo("qvhost:midi_in")) << output();
        EXPECT_TRUE(rig.receiver.connectFrom("qvhost:midi_out")) << output();
        return child;
    }

    // One key, middle C, held for half a second through another plugin than
    // the arpeggiator: what it sent, and the frames it sent it at.
    std::vector<Message> oneKeyThrough(const char* module, const std::vector<std::string>& options) {
        Rig rig(64);
        EXPECT_TRUE(rig.server.running());
        std::unique_ptr<Child> qvhost = play(rig, options, QVHOST_PATH, module);
        const std::uint64_t start = rig.sender.now() + 2000;
        press(rig.sender, start, {60});
        rig.sender.send(start + rate / 2, {0x80, 60, 64});
        rig.receiver.waitUntil(start + rate);
        qvhost->signal(SIGINT);
        EXPECT_EQ(qvhost->wait(10), 0) << output();
        return rig.receiver.received();
    }

    // Keys down together at a frame.
    static void press(JackRecorder& sender, std::uint64_t frame, std::initializer_list<std::uint8_t> notes) {
        for (std::uint8_t note : notes) {
            sender.send(frame, {0x90, note, 100});
        }
    }

    // Keys held while the transport stands at its start, then it rolls.
    static void holdKeysThenRoll(Rig& rig, std::initializer_list<std::uint8_t> notes) {
        jack_transport_stop(rig.sender.jack());
        jack_transport_locate(rig.sender.jack(), 0);
        const std::uint64_t keys = rig.sender.now() + 4000;
        press(rig.sender, keys, notes);
        rig.sender.waitUntil(keys + 12000);
        jack_transport_start(rig.sender.jack());
    }

    std::string output() { return slurp(dir / "output.txt"); }

    fs::path dir;
};

class HeldChordTest : public PlayTest, public ::testing::WithParamInterface<int> {};

TEST_P(HeldChordTest, PlaysEveryStepOnItsFrameForThirtySecondsAndEndsEveryNoteOnStop) {
    Rig rig(GetParam());
    ASSERT_TRUE(rig.server.running());
    std::unique_ptr<Child> qvhost = play(rig, {"--bpm", "120", "--rate", "1/16"});
    const std::uint64_t start = rig.sender.now() + 4 * static_cast<std::uint64_t>(GetParam()) + 1000;
    press(rig.sender, start, {60, 64, 67});
    rig.receiver.waitUntil(start + 31 * rate);
    qvhost->signal(SIGINT);
    ASSERT_EQ(qvhost->wait(10), 0) << output();

    const std::vector<Message> messages = rig.receiver.received();
    const std::vector<Message> ons = noteOns(messages);
    ASSERT_GE(ons.size(), 30 * 8u);
    const int up[] = {60, 64, 67};
    for (std::size_t i = 0; i < ons.size(); ++i) {
        EXPECT_EQ(ons[i].bytes[1], up[i % 3]) << i;
        if (i >= 2) {
            // From the first step on the Clock, exactly a sixteenth apart.
            ASSERT_EQ(ons[i].frame - ons[i - 1].frame, sixteenth) << i;
        }
    }
    EXPECT_LE(ons[1].frame - ons[0].frame, sixteenth); // the first key sounds at once
    // Each step's note ends at the gate, half a step on.
    for (std::size_t i = 1; i + 1 < ons.size(); ++i) {
        const auto off = std::find_if(messages.begin(), messages.end(), [&](const Message& m) {
            return isNoteOff(m) && m.bytes[1] == ons[i].bytes[1] && m.frame >= ons[i].frame;
        });
        ASSERT_NE(off, messages.end());
        EXPECT_EQ(off->frame, ons[i].frame + sixteenth / 2) << i;
    }
    expectNothingHangs(messages);
}

INSTANTIATE_TEST_SUITE_P(Periods, HeldChordTest, ::testing::Values(16, 64, 256, 4096),
                         [](const auto& info) { return std::to_string(info.param); });

// Mode Off lets keys and pedal through: stopping must end both downstream.
TEST_F(PlayTest, TerminatedWithKeysAndPedalDownLeavesNothingSounding) {
    Rig rig(64);
    ASSERT_TRUE(rig.server.running());
    std::unique_ptr<Child> qvhost = play(rig, {"--mode", "off"});
    const std::uint64_t start = rig.sender.now() + 2000;
    rig.sender.send(start, {0xB0, 64, 127});
    press(rig.sender, start, {48, 55});
    rig.receiver.waitUntil(start + rate + 1234); // in the middle of a step
    qvhost->signal(SIGTERM);
    ASSERT_EQ(qvhost->wait(10), 0) << output();
    const std::vector<Message> messages = rig.receiver.received();
    ASSERT_FALSE(noteOns(messages).empty());
    expectNothingHangs(messages);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().bytes, (std::vector<std::uint8_t>{0xB0, 64, 0})); // the pedal lifted last
}

// The note-offs that stopping sends are like the arpeggio's own: velocity 63,
// the MIDI 1.0 form of its 0x7FFF.
TEST_F(PlayTest, StoppingEndsNotesAsTheArpeggioDoes) {
    Rig rig(64);
    ASSERT_TRUE(rig.server.running());
    std::unique_ptr<Child> qvhost = play(rig, {"--bpm", "120", "--rate", "1/16"});
    const std::uint64_t start = rig.sender.now() + 2000;
    press(rig.sender, start, {60, 64, 67});
    rig.receiver.waitUntil(start + 4 * sixteenth + sixteenth / 4); // a step sounding
    qvhost->signal(SIGINT);
    ASSERT_EQ(qvhost->wait(10), 0) << output();
    const std::vector<Message> messages = rig.receiver.received();
    int offs = 0;
    for (const Message& m : messages) {
        if (isNoteOff(m)) {
            ++offs;
            EXPECT_EQ(m.bytes[2], 63);
        }
    }
    EXPECT_GE(offs, 4);
    expectNothingHangs(messages);
}

// With the Clock high nearly all the time (gate 1), a key at once starts
// its note off the grid; --start next-step (the default) holds the chord
// to the next step, so the first note is a whole step before the second.
TEST_F(PlayTest, ChordsStartOnTheNextStepUnlessAtOnce) {
    for (const char* start : {"next-step", "at-once"}) {
        Rig rig(64);
        ASSERT_TRUE(rig.server.running());
        std::unique_ptr<Child> qvhost = play(rig, {"--bpm", "120", "--rate", "1/16", "--gate", "1", "--start", start});
        const std::uint64_t at = rig.sender.now() + 2000 + 1234;
        press(rig.sender, at, {60, 64});
        rig.receiver.waitUntil(at + 4 * sixteenth);
        qvhost->signal(SIGINT);
        ASSERT_EQ(qvhost->wait(10), 0) << output();
        const std::vector<Message> ons = noteOns(rig.receiver.received());
        ASSERT_GE(ons.size(), 3u) << start;
        EXPECT_EQ(ons[2].frame - ons[1].frame, sixteenth) << start;
        if (std::string(start) == "next-step") {
            EXPECT_EQ(ons[1].frame - ons[0].frame, sixteenth);
            EXPECT_GT(ons[0].frame, at);
        } else {
            EXPECT_LT(ons[1].frame - ons[0].frame, sixteenth);
        }
    }
}

// --set at a beat of play's own clock: the pin changes there, counted from
// the run's start (at 120 BPM, beat 4 is two seconds in).
TEST_F(PlayTest, SetsAPinAtABeatOfItsOwnClock) {
    Rig rig(64);
    ASSERT_TRUE(rig.server.running());
    std::unique_ptr<Child> qvhost = play(rig, {"--bpm", "120", "--set", "Semitones=+7", "--set", "Semitones=-5@4"},
                                         QVHOST_PATH, TRANSPOSER_MODULE_PATH);
    const std::uint64_t start = rig.sender.now() + 2000;
    press(rig.sender, start, {60});
    rig.sender.send(start + 2000, {0x80, 60, 64});
    press(rig.sender, start + 3 * rate, {60}); // past beat 4 of a run that began before
    rig.sender.send(start + 3 * rate + 2000, {0x80, 60, 64});
    rig.receiver.waitUntil(start + 3 * rate + 4000);
    qvhost->signal(SIGINT);
    ASSERT_EQ(qvhost->wait(10), 0) << output();
    const std::vector<Message> ons = noteOns(rig.receiver.received());
    ASSERT_EQ(ons.size(), 2u) << output();
    EXPECT_EQ(ons[0].bytes[1], 67);
    EXPECT_EQ(ons[1].bytes[1], 55);
}

// Another plugin than the arpeggiator, its pin set as play starts: what it
// sends goes out as it sent it, on the frames of the keys.
TEST_F(PlayTest, PlaysAnyPluginWithItsPinsSet) {
    const std::vector<Message> messages = oneKeyThrough(TRANSPOSER_MODULE_PATH, {"--set", "Semitones=+7"});
    ASSERT_EQ(messages.size(), 2u) << output();
    EXPECT_EQ(messages[0].bytes, (std::vector<std::uint8_t>{0x90, 67, 100}));
    EXPECT_EQ(messages[1].bytes, (std::vector<std::uint8_t>{0x80, 67, 64}));
    EXPECT_EQ(messages[1].frame - messages[0].frame, rate / 2);
}

// Nothing played is lost live either: a key struck and let go between two
// steps sounds on the next one, and one struck a little late, within the
// catch window, at once.
TEST_F(PlayTest, KeysStruckBetweenStepsSound) {
    for (const char* catchShare : {"0", "0.25"}) {
        Rig rig(64);
        ASSERT_TRUE(rig.server.running());
        std::unique_ptr<Child> qvhost = play(rig, {"--catch", catchShare});
        const std::uint64_t start = rig.sender.now() + 2000;
        rig.sender.send(start, {0x90, 60, 100});
        rig.sender.send(start + 100, {0x80, 60, 64}); // let go a couple of milliseconds later
        rig.receiver.waitUntil(start + 3 * 6000);
        qvhost->signal(SIGINT);
        ASSERT_EQ(qvhost->wait(10), 0) << output();
        const std::vector<Message> ons = noteOns(rig.receiver.received());
        ASSERT_EQ(ons.size(), 1u) << catchShare << ": " << output();
        EXPECT_EQ(ons[0].bytes[1], 60);
        EXPECT_LT(ons[0].frame, start + 6000 + 64) << "on the next step at the latest";
    }
}

// A plugin's pins start at their document defaults: this transposer's says
// an octave up.
TEST_F(PlayTest, EveryPinStartsAtItsDocumentDefault) {
    const std::vector<Message> messages = oneKeyThrough(OCTAVE_UP_MODULE_PATH, {});
    ASSERT_EQ(messages.size(), 2u) << output();
    EXPECT_EQ(messages[0].bytes, (std::vector<std::uint8_t>{0x90, 72, 100}));
    EXPECT_EQ(messages[1].bytes, (std::vector<std::uint8_t>{0x80, 72, 64}));
}

// Channels not named by --channel (and 10, unless named) pass the plugin by,
// as they came and at their frames; what the plugin sends goes to --out-channel.
TEST_F(PlayTest, OtherChannelsPassByAndTheOutputMovesToItsChannel) {
    Rig rig(64);
    ASSERT_TRUE(rig.server.running());
    std::unique_ptr<Child> qvhost = play(rig, {"--mode", "off", "--channel", "1", "--out-channel", "5"});
    const std::uint64_t start = rig.sender.now() + 2000;
    rig.sender.send(start, {0x90, 60, 100}); // fed: through the plugin, to channel 5
    rig.sender.send(start, {0x99, 36, 100}); // drums: by
    rig.sender.send(start, {0x91, 62, 100}); // not named: by
    rig.sender.send(start + 6000, {0x80, 60, 64});
    rig.sender.send(start + 6000, {0x89, 36, 64});
    rig.sender.send(start + 6000, {0x81, 62, 64});
    rig.receiver.waitUntil(start + rate / 2);
    qvhost->signal(SIGINT);
    ASSERT_EQ(qvhost->wait(10), 0) << output();
    const std::vector<Message> messages = rig.receiver.received();
    ASSERT_EQ(messages.size(), 6u) << output();
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(messages[i].frame, messages[0].frame) << i;
        EXPECT_EQ(messages[i + 3].frame, messages[0].frame + 6000) << i;
    }
    std::multiset<std::vector<std::uint8_t>> ons, offs;
    for (std::size_t i = 0; i < 3; ++i) {
        ons.insert(messages[i].bytes);
        offs.insert(messages[i + 3].bytes);
    }
    EXPECT_EQ(ons, (std::multiset<std::vector<std::uint8_t>>{{0x94, 60, 100}, {0x99, 36, 100}, {0x91, 62, 100}}));
    EXPECT_EQ(offs, (std::multiset<std::vector<std::uint8_t>>{{0x84, 60, 64}, {0x89, 36, 64}, {0x81, 62, 64}}));
}

// A key passed by that is still down when play stops is ended too.
TEST_F(PlayTest, KeysPassedByAreEndedOnStop) {
    Rig rig(64);
    ASSERT_TRUE(rig.server.running());
    std::unique_ptr<Child> qvhost = play(rig, {});
    const std::uint64_t start = rig.sender.now() + 2000;
    rig.sender.send(start, {0x99, 38, 100});
    rig.receiver.waitUntil(start + rate / 4);
    qvhost->signal(SIGINT);
    ASSERT_EQ(qvhost->wait(10), 0) << output();
    const std::vector<Message> messages = rig.receiver.received();
    ASSERT_EQ(messages.size(), 2u) << output();
    EXPECT_EQ(messages[0].bytes, (std::vector<std::uint8_t>{0x99, 38, 100}));
    EXPECT_TRUE(isNoteOff(messages[1])) << output();
    EXPECT_EQ(messages[1].bytes[0] & 0x0F, 9);
}

TEST_F(PlayTest, ProcessCallbackAllocatesNothing) {
    Rig rig(256);
    ASSERT_TRUE(rig.server.running());
    // With the latch, every steering controller and keys that pass the plugin by at work too.
    std::unique_ptr<Child> probe = play(rig,
                                        {"--rate", "1/32T", "--latch", "--cc", "mode=20", "--cc", "octaves=21", "--cc",
                                         "rate=22", "--cc", "reset=23", "--cc", "latch=24", "--channel", "1"},
                                        PLAY_PROBE_PATH);
    const std::uint64_t start = rig.sender.now() + 2000;
    std::vector<Message> playing; // overlapping keys, pitch bend and steering, sent in frame order
    for (std::uint64_t k = 0; k < 200; ++k) {
        const auto note = static_cast<std::uint8_t>(48 + k % 24);
        playing.push_back({start + k * 2400, {0x90, note, 100}});
        playing.push_back({start + k * 2400 + 7000, {0x80, note, 0}});
        playing.push_back({start + k * 2400 + 100, {0xE0, static_cast<std::uint8_t>(k % 128), 0x40}});
        playing.push_back({start + k * 2400 + 200,
                           {0xB0, static_cast<std::uint8_t>(20 + k % 5), static_cast<std::uint8_t>((k * 37) % 128)}});
        playing.push_back({start + k * 2400 + 300, {0x92, note, 90}}); // channel 3: by
        playing.push_back({start + k * 2400 + 1300, {0x82, note, 0}});
    }
    std::stable_sort(playing.begin(), playing.end(),
                     [](const Message& a, const Message& b) { return a.frame < b.frame; });
    for (const Message& m : playing) {
        rig.sender.send(m.frame, m.bytes);
    }
    rig.receiver.waitUntil(start + 12 * rate);
    probe->signal(SIGINT);
    ASSERT_EQ(probe->wait(10), 0) << output();
    EXPECT_GT(noteOns(rig.receiver.received()).size(), 100u);
    const std::string text = output();
    EXPECT_NE(text.find("\n0 allocations in "), std::string::npos) << text;
}

// A tune played by hand, each key a frame after its step and let go exactly
// on the next one: a key let go on a rise's frame does not make that step
// sound, so the next key, a frame later, is caught and every key sounds.
TEST_F(PlayTest, ATuneKeyByKeySoundsEveryKey) {
    Rig rig(64);
    ASSERT_TRUE(rig.server.running());
    std::unique_ptr<Child> qvhost = play(rig, {"--clock", "midi", "--rate", "1/16"});
    const std::uint64_t start = rig.sender.now() + 4000;
    const auto tickFrame = [&](int tick) { return start + static_cast<std::uint64_t>(tick * 32000.0 / 24); };
    rig.sender.send(tickFrame(0) - 10, {0xFA});
    const std::vector<std::uint8_t> tune = {60, 62, 64, 65, 67, 69, 71, 72};
    for (int tick = 0; tick <= 6 * static_cast<int>(tune.size()); ++tick) {
        const std::size_t key = static_cast<std::size_t>(tick / 6);
        if (tick % 6 == 0 && key > 0) {
            rig.sender.send(tickFrame(tick), {0x80, tune[key - 1], 64});
        }
        rig.sender.send(tickFrame(tick), {0xF8});
        if (tick % 6 == 0 && key < tune.size()) {
            rig.sender.send(tickFrame(tick) + 1, {0x90, tune[key], 100});
        }
    }
    rig.receiver.waitUntil(tickFrame(6 * static_cast<int>(tune.size()) + 12));
    qvhost->signal(SIGINT);
    ASSERT_EQ(qvhost->wait(10), 0) << output();
    const std::vector<Message> ons = noteOns(rig.receiver.received());
    ASSERT_EQ(ons.size(), tune.size()) << output();
    for (std::size_t i = 0; i < tune.size(); ++i) {
        EXPECT_EQ(ons[i].bytes[1], tune[i]) << i;
        EXPECT_EQ(ons[i].frame, tickFrame(6 * static_cast<int>(i)) + 1) << i; // caught at once
    }
    expectNothingHangs(rig.receiver.received());
}

TEST_F(PlayTest, FollowsMidiClockStartStopAndContinue) {
    Rig rig(64);
    ASSERT_TRUE(rig.server.running());
    std::unique_ptr<Child> qvhost = play(rig, {"--clock", "midi", "--rate", "1/16"});
    const std::uint64_t start = rig.sender.now() + 4000;
    press(rig.sender, start, {60, 64, 67});
    // 90 BPM: a quarter is 32000 frames, a clock every 32000 / 24 = 1333.33 frames.
    const auto tickFrame = [&](int tick) { return start + 2000 + static_cast<std::uint64_t>(tick * 32000.0 / 24); };
    rig.sender.send(tickFrame(0) - 10, {0xFA});
    for (int tick = 0; tick < 48; ++tick) {
        rig.sender.send(tickFrame(tick), {0xF8});
    }
    rig.sender.send(tickFrame(49) - 500, {0xFC}); // after the eighth step has ended
    rig.sender.send(tickFrame(60), {0xFB});
    for (int tick = 60; tick < 84; ++tick) {
        rig.sender.send(tickFrame(tick), {0xF8});
    }
    rig.receiver.waitUntil(tickFrame(90));
    qvhost->signal(SIGINT);
    ASSERT_EQ(qvhost->wait(10), 0) << output();
    const std::vector<Message> messages = rig.receiver.received();
    for (const Message& m : messages) {
        EXPECT_LT(m.bytes[0], 0xF8) << "clock passed through";
    }
    const std::vector<Message> ons = noteOns(messages);
    // Nothing before Start (the Clock is low); a step every six clocks: the
    // clocks sent as 0 to 42, then, counting on after Continue, 60 to 78.
    ASSERT_EQ(ons.size(), 8u + 4);
    const int up[] = {60, 64, 67};
    for (std::size_t i = 0; i < ons.size(); ++i) {
        const int tick = i < 8 ? static_cast<int>(i) * 6 : 60 + static_cast<int>(i - 8) * 6;
        EXPECT_EQ(ons[i].frame, tickFrame(tick)) << i;
        EXPECT_EQ(ons[i].bytes[1], up[i % 3]) << i;
    }
    expectNothingHangs(messages);
}

TEST_F(PlayTest, FollowsTransportStartStopAndRelocate) {
    Rig rig(64);
    ASSERT_TRUE(rig.server.running());
    std::unique_ptr<Child> qvhost = play(rig, {"--clock", "transport", "--bpm", "120"});
    jack_transport_stop(rig.sender.jack());
    jack_transport_locate(rig.sender.jack(), 0);
    const std::uint64_t keys = rig.sender.now() + 4000;
    press(rig.sender, keys, {60, 64, 67});
    rig.sender.waitUntil(keys + 24000);
    const std::size_t beforeStart = noteOns(rig.receiver.received()).size();
    jack_transport_start(rig.sender.jack());
    rig.sender.waitUntil(rig.sender.now() + 2 * rate);
    jack_transport_stop(rig.sender.jack());
    rig.sender.waitUntil(rig.sender.now() + rate / 2);
    const std::size_t atStop = noteOns(rig.receiver.received()).size();
    rig.sender.waitUntil(rig.sender.now() + rate / 2);
    EXPECT_EQ(noteOns(rig.receiver.received()).size(), atStop); // stopped: the Clock stays low
    jack_transport_locate(rig.sender.jack(), 48000 * 10);
    jack_transport_start(rig.sender.jack());
    rig.sender.waitUntil(rig.sender.now() + rate);
    qvhost->signal(SIGINT);
    ASSERT_EQ(qvhost->wait(10), 0) << output();

    const std::vector<Message> messages = rig.receiver.received();
    const std::vector<Message> ons = noteOns(messages);
    EXPECT_EQ(beforeStart, 0u); // the Clock is low before the transport rolls: nothing steps
    ASSERT_GT(atStop, 10u);
    // Rolling from 0 at 120 BPM: steps a sixteenth apart, from the top of the pattern.
    EXPECT_EQ(ons[0].bytes[1], 60);
    for (std::size_t i = 1; i < atStop; ++i) {
        EXPECT_EQ(ons[i].frame - ons[i - 1].frame, sixteenth) << i;
    }
    // After the relocation the pattern starts again from its first note.
    ASSERT_GT(ons.size(), atStop);
    EXPECT_EQ(ons[atStop].bytes[1], 60);
    expectNothingHangs(messages);
}

// An xrun (a client stalling the graph, so the server loses periods) moves
// the transport on as far as the server: the pattern goes on, and does not
// begin again as after a relocation.
TEST_F(PlayTest, XrunsDoNotRestartThePattern) {
    Rig rig(64, JackServer::Timing::Asynchronous);
    ASSERT_TRUE(rig.server.running());
    std::unique_ptr<Child> qvhost = play(rig, {"--clock", "transport", "--bpm", "120"});
    holdKeysThenRoll(rig, {60, 64, 67});
    for (const std::uint64_t wait : {rate / 2 + 1000, rate / 3 + 5000, rate / 2 + 9000}) {
        rig.sender.waitUntil(rig.sender.now() + wait);
        rig.sender.stallOnce(20);
    }
    rig.sender.waitUntil(rig.sender.now() + rate / 2);
    qvhost->signal(SIGINT);
    ASSERT_EQ(qvhost->wait(10), 0) << output();
    const std::vector<Message> ons = noteOns(rig.receiver.received());
    ASSERT_GT(ons.size(), 12u);
    for (std::size_t i = 0; i < ons.size(); ++i) {
        EXPECT_EQ(ons[i].bytes[1], (std::array<int, 3>{60, 64, 67})[i % 3]) << i;
    }
}

// MIDI clock: clocks with no Start before them play; after Stop, a Song
// Position Pointer and Continue, the steps go on from the position it gave.
TEST_F(PlayTest, MidiClockPlaysWithoutStartAndFollowsSongPosition) {
    Rig rig(64);
    ASSERT_TRUE(rig.server.running());
    std::unique_ptr<Child> qvhost = play(rig, {"--clock", "midi", "--rate", "1/8"});
    constexpr std::uint64_t clockFrames = 1000; // 24 a quarter at 120 BPM
    const std::uint64_t start = rig.sender.now() + 4000;
    press(rig.sender, start, {60});
    for (std::uint64_t k = 0; k < 48; ++k) {
        rig.sender.send(start + 100 + k * clockFrames, {0xF8});
    }
    const std::uint64_t moved = start + 100 + 48 * clockFrames;
    rig.sender.send(moved, {0xFC});
    rig.sender.send(moved + 10, {0xF2, 1, 0}); // a sixteenth from the top
    rig.sender.send(moved + 20, {0xFB});
    for (std::uint64_t k = 0; k < 30; ++k) {
        rig.sender.send(moved + 1000 + k * clockFrames, {0xF8});
    }
    rig.receiver.waitUntil(moved + 32 * clockFrames);
    qvhost->signal(SIGINT);
    ASSERT_EQ(qvhost->wait(10), 0) << output();
    std::vector<std::uint64_t> before, after;
    for (const Message& m : noteOns(rig.receiver.received())) {
        (m.frame < moved ? before : after).push_back(m.frame);
    }
    // Eighths: twelve clocks a step, from the first clock on.
    ASSERT_EQ(before.size(), 4u) << output();
    for (std::size_t i = 1; i < before.size(); ++i) {
        EXPECT_EQ(before[i] - before[i - 1], 12 * clockFrames) << i;
    }
    // A sixteenth in, the next eighth is six clocks after Continue.
    ASSERT_GE(after.size(), 2u) << output();
    EXPECT_EQ(after[0] - (moved + 1000), 6 * clockFrames);
    EXPECT_EQ(after[1] - after[0], 12 * clockFrames);
}

TEST_F(PlayTest, TransportFollowsTheTimebaseMastersTempo) {
    Rig rig(256);
    ASSERT_TRUE(rig.server.running());
    ASSERT_TRUE(rig.sender.becomeTimebaseMaster(150));
    std::unique_ptr<Child> qvhost = play(rig, {"--clock", "transport", "--bpm", "60"});
    holdKeysThenRoll(rig, {60, 67});
    rig.sender.waitUntil(rig.sender.now() + 2 * rate);
    qvhost->signal(SIGINT);
    ASSERT_EQ(qvhost->wait(10), 0) << output();
    const std::vector<Message> ons = noteOns(rig.receiver.received());
    ASSERT_GT(ons.size(), 10u);
    for (std::size_t i = 1; i < ons.size(); ++i) {
        EXPECT_EQ(ons[i].frame - ons[i - 1].frame, 4800u) << i; // sixteenths at the master's 150 BPM, not 60
    }
}

// A master whose first beat once rolling lags a period (256 frames, under
// 1/64 of a beat): after the first step, the steps fall on its grid, not a
// period late until the next locate.
TEST_F(PlayTest, StepsFallOnTheGridOfAMasterWhoseFirstBeatLagged) {
    Rig rig(256);
    ASSERT_TRUE(rig.server.running());
    ASSERT_TRUE(rig.sender.becomeTimebaseMaster(150, true));
    std::unique_ptr<Child> qvhost = play(rig, {"--clock", "transport", "--start", "at-once"});
    holdKeysThenRoll(rig, {60, 67});
    rig.sender.waitUntil(rig.sender.now() + rate / 2);
    // The server's frames against the transport's, both at the start of one
    // cycle: read apart, they would differ by the frames that passed between
    // the reads, as many as the scheduler let pass.
    jack_position_t position{};
    jack_transport_query(rig.sender.jack(), &position);
    const auto offset = static_cast<std::int64_t>(jack_time_to_frames(rig.sender.jack(), position.usecs)) -
                        static_cast<std::int64_t>(position.frame);
    rig.sender.waitUntil(rig.sender.now() + rate);
    qvhost->signal(SIGINT);
    ASSERT_EQ(qvhost->wait(10), 0) << output();
    const std::vector<Message> ons = noteOns(rig.receiver.received());
    ASSERT_GT(ons.size(), 10u);
    // Sixteenths at 150 BPM are 4,800 frames; after the first period, each on
    // one. The fault is a whole period (256 frames) late; the server's clock
    // against the transport's is known to a few frames only, however read.
    for (std::size_t i = 1; i < ons.size(); ++i) {
        const std::int64_t late = (static_cast<std::int64_t>(ons[i].frame) - offset) % 4800;
        EXPECT_LE(std::min(late, 4800 - late), 256 / 8) << i << " frame " << ons[i].frame - offset;
    }
}

TEST_F(PlayTest, ServerStoppingEndsTheRunWithOneLine) {
    Rig rig(256);
    ASSERT_TRUE(rig.server.running());
    std::unique_ptr<Child> qvhost = play(rig, {});
    const std::uint64_t start = rig.sender.now() + 2000;
    rig.sender.send(start, {0x90, 60, 100});
    rig.receiver.waitUntil(start + rate);
    EXPECT_FALSE(noteOns(rig.receiver.received()).empty());
    rig.server.stop();
    EXPECT_EQ(qvhost->wait(10), 1);
    const std::string text = output();
    ASSERT_NE(text.rfind("qvhost: "), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.rfind("qvhost: ")), "qvhost: the JACK server stopped\n") << text;
}

// The gear downstream follows the same clock: every clock message on MIDI
// Out at the frame it came in, among the arpeggio's notes.
TEST_F(PlayTest, ClockThroughPassesTheClockOnAtItsFrames) {
    Rig rig(64);
    ASSERT_TRUE(rig.server.running());
    std::unique_ptr<Child> qvhost = play(rig, {"--clock", "midi", "--clock-through"});
    const std::uint64_t start = rig.sender.now() + 4000;
    press(rig.sender, start, {60, 64});
    std::vector<Message> sent = {{start + 1990, {0xFA}}};
    for (int tick = 0; tick < 24; ++tick) {
        sent.push_back({start + 2000 + static_cast<std::uint64_t>(tick) * 1000, {0xF8}});
    }
    sent.push_back({start + 2000 + 24 * 1000, {0xFC}});
    for (const Message& m : sent) {
        rig.sender.send(m.frame, m.bytes);
    }
    rig.receiver.waitUntil(start + 30000);
    qvhost->signal(SIGINT);
    ASSERT_EQ(qvhost->wait(10), 0) << output();
    std::vector<Message> clock;
    for (const Message& m : rig.receiver.received()) {
        if (gmpi::midi1::isRealTime(m.bytes)) {
            clock.push_back(m);
        }
    }
    ASSERT_EQ(clock.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(clock[i].frame, sent[i].frame) << i;
        EXPECT_EQ(clock[i].bytes, sent[i].bytes) << i;
    }
    EXPECT_EQ(noteOns(rig.receiver.received()).size(), 4u); // a step every six clocks
}

// A client that holds the graph up is not a server that stopped: qvhost
// says what it knows and plays on when the periods come back.
TEST_F(PlayTest, StalledGraphIsToldAndPlayGoesOn) {
    Rig rig(256);
    ASSERT_TRUE(rig.server.running());
    std::unique_ptr<Child> qvhost = play(rig, {});
    rig.sender.waitUntil(rig.sender.now() + rate / 2);
    rig.sender.stallOnce(3500);
    std::this_thread::sleep_for(std::chrono::milliseconds(4500)); // the stall, and a second of periods after it
    const std::uint64_t start = rig.sender.now() + 2000;
    rig.sender.send(start, {0x90, 60, 100});
    rig.receiver.waitUntil(start + rate);
    EXPECT_FALSE(noteOns(rig.receiver.received()).empty()) << output();
    qvhost->signal(SIGINT);
    EXPECT_EQ(qvhost->wait(10), 0) << output();
    const std::string text = output();
    EXPECT_NE(text.find("qvhost: no period has run for 2 s, though the JACK server is running"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("the JACK server stopped"), std::string::npos) << text;
}

// Latch: the chord plays on after its keys are released, until a chord
// pressed when no key is down replaces it.
TEST_F(PlayTest, LatchKeepsTheChordUntilTheNextOne) {
    Rig rig(256);
    ASSERT_TRUE(rig.server.running());
    std::unique_ptr<Child> qvhost = play(rig, {"--latch", "--bpm", "120", "--rate", "1/16"});
    const std::uint64_t start = rig.sender.now() + 2000;
    press(rig.sender, start, {60, 64, 67});
    for (std::uint8_t note : {60, 64, 67}) {
        rig.sender.send(start + 10000, {0x80, note, 64});
    }
    press(rig.sender, start + 60000, {72});
    rig.sender.send(start + 61000, {0x80, 72, 64});
    rig.receiver.waitUntil(start + 120000);
    qvhost->signal(SIGINT);
    ASSERT_EQ(qvhost->wait(10), 0) << output();
    std::vector<int> before;
    std::vector<int> after;
    for (const Message& m : noteOns(rig.receiver.received())) {
        (m.frame < start + 60000 ? before : after).push_back(m.bytes[1]);
    }
    // Up over the chord long after its release, then the new key alone.
    ASSERT_GE(before.size(), 9u);
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i], (std::array<int, 3>{60, 64, 67})[i % 3]) << i;
    }
    ASSERT_GE(after.size(), 9u);
    for (int note : after) {
        EXPECT_EQ(note, 72);
    }
    expectNothingHangs(rig.receiver.received());
}

// The latch's controller turns it on and off (a rise past 64 each time);
// turned off, or with Mode steered to Off, the latched chord ends.
TEST_F(PlayTest, LatchControllerTogglesItAndModeOffClearsIt) {
    Rig rig(256);
    ASSERT_TRUE(rig.server.running());
    std::unique_ptr<Child> qvhost =
        play(rig, {"--bpm", "120", "--rate", "1/16", "--cc", "latch=30", "--cc", "mode=20"});
    const std::uint64_t start = rig.sender.now() + 2000;
    const auto chord = [&](std::uint64_t at, std::uint8_t note) {
        rig.sender.send(at, {0x90, note, 100});
        rig.sender.send(at + 10000, {0x80, note, 64});
    };
    rig.sender.send(start, {0xB0, 20, 40});  // Mode Up: 40 of 128 over Off, Up, Down, Up/Down, Random
    rig.sender.send(start, {0xB0, 30, 127}); // latch on
    chord(start + 1000, 60);                 // plays on after its release...
    rig.sender.send(start + 40000, {0xB0, 30, 0});
    rig.sender.send(start + 40001, {0xB0, 30, 127}); // ...until a second rise turns the latch off
    rig.sender.send(start + 60000, {0xB0, 30, 0});
    rig.sender.send(start + 60001, {0xB0, 30, 127}); // on again
    chord(start + 61000, 64);                        // plays on...
    rig.sender.send(start + 100000, {0xB0, 20, 0});  // ...until Mode Off clears it
    rig.sender.send(start + 101000, {0xB0, 20, 40}); // Up again: nothing is held
    rig.receiver.waitUntil(start + 140000);
    qvhost->signal(SIGINT);
    ASSERT_EQ(qvhost->wait(10), 0) << output();
    std::map<int, std::vector<std::uint64_t>> ons;
    for (const Message& m : noteOns(rig.receiver.received())) {
        ons[m.bytes[1]].push_back(m.frame);
    }
    ASSERT_EQ(ons.size(), 2u) << output();
    // Steps every 6,000 frames, long after each key's release at 10,000 frames.
    EXPECT_GE(ons[60].size(), 5u);
    EXPECT_LT(ons[60].back(), start + 40001 + 6000);
    EXPECT_GE(ons[64].size(), 5u);
    EXPECT_LT(ons[64].back(), start + 100000 + 6000);
    expectNothingHangs(rig.receiver.received());
}

// Any enum pin of the plugin steered by its name: the Pattern Arpeggiator's
// Order from Up to Down while a chord is held.
TEST_F(PlayTest, AControllerSteersAnEnumPinByItsName) {
    Rig rig(256);
    ASSERT_TRUE(rig.server.running());
    std::unique_ptr<Child> qvhost =
        play(rig, {"--bpm", "120", "--rate", "1/16", "--cc", "Order=20"}, QVHOST_PATH, PATTERN_ARPEGGIATOR_MODULE_PATH);
    const std::uint64_t start = rig.sender.now() + 2000;
    press(rig.sender, start, {60, 64, 67});
    rig.sender.send(start + 50000, {0xB0, 20, 10}); // 10 of 128 over the 16 orders: the second, Down
    rig.receiver.waitUntil(start + 100000);
    qvhost->signal(SIGINT);
    ASSERT_EQ(qvhost->wait(10), 0) << output();
    std::vector<int> before, after;
    for (const Message& m : noteOns(rig.receiver.received())) {
        (m.frame < start + 50000 ? before : after).push_back(m.bytes[1]);
    }
    const auto holds = [](const std::vector<int>& notes, std::vector<int> run) {
        return std::search(notes.begin(), notes.end(), run.begin(), run.end()) != notes.end();
    };
    EXPECT_TRUE(holds(before, {60, 64, 67, 60})) << output();
    EXPECT_TRUE(holds(after, {67, 64, 60, 67})) << output();
    expectNothingHangs(rig.receiver.received());
}

// On a terminal (here the pseudo-terminal of util-linux's script) a status
// line shows the clock, Mode, Octave, rate, held notes and the sounding note.
TEST_F(PlayTest, StatusLineOnATerminalShowsWhatPlays) {
    Rig rig(256);
    ASSERT_TRUE(rig.server.running());
    const std::string typescript = (dir / "typescript").string();
    const std::string command = std::string("timeout --preserve-status -s INT 4 '") + QVHOST_PATH + "' play '" +
                                ARPEGGIATOR_MODULE_PATH + "' --mode up/down --octaves 2 --rate 1/8T";
    Child qvhost({"script", "-qfec", command, typescript}, rig.server.name(), (dir / "output.txt").string());
    ASSERT_TRUE(rig.sender.connectTo("qvhost:midi_in")) << output();
    press(rig.sender, rig.sender.now() + 2000, {60, 64, 67});
    EXPECT_EQ(qvhost.wait(15), 0) << output();
    const std::string seen = slurp(typescript);
    EXPECT_NE(seen.find("\rclock internal 120.0 BPM | Mode Up/Down | Octave 2 | rate 1/8T | held C4 E4 G4 | sounding "),
              std::string::npos)
        << seen;
    EXPECT_NE(seen.find("\r\033[K"), std::string::npos) << seen; // erased when the run ends
}

// Any plugin's line: the pins that --cc steers, by their labels, and the
// Clock's step; nothing of Mode or Octave where the plugin has neither.
TEST_F(PlayTest, StatusLineShowsTheSteeredPinsAndTheStep) {
    Rig rig(256);
    ASSERT_TRUE(rig.server.running());
    const std::string typescript = (dir / "typescript").string();
    const std::string command = std::string("timeout --preserve-status -s INT 4 '") + QVHOST_PATH + "' play '" +
                                PATTERN_ARPEGGIATOR_MODULE_PATH + "' --cc Order=20 --cc Latch=21 --set Order=Down";
    Child qvhost({"script", "-qfec", command, typescript}, rig.server.name(), (dir / "output.txt").string());
    ASSERT_TRUE(rig.sender.connectTo("qvhost:midi_in")) << output();
    press(rig.sender, rig.sender.now() + 2000, {60, 64, 67});
    EXPECT_EQ(qvhost.wait(15), 0) << output();
    const std::string seen = slurp(typescript);
    EXPECT_NE(seen.find("\rclock internal 120.0 BPM | Order Down | Latch Off | rate 1/16 | held C4 E4 G4 | sounding "),
              std::string::npos)
        << seen;
    const std::size_t step = seen.find(" | step ");
    ASSERT_NE(step, std::string::npos) << seen;
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(seen[step + 8]))) << seen.substr(step);
    EXPECT_EQ(seen.find("Mode"), std::string::npos) << seen;
}

// What the status line tells of the clock and the server, as a run gives
// it: MIDI clock waiting for Start, the latch, and the xruns of a server
// that lost periods to a stalling client.
TEST_F(PlayTest, StatusLineSaysTheClockWaitsTheLatchAndTheXruns) {
    Rig rig(64, JackServer::Timing::Asynchronous);
    ASSERT_TRUE(rig.server.running());
    const std::string typescript = (dir / "typescript").string();
    const std::string command = std::string("timeout --preserve-status -s INT 3 '") + QVHOST_PATH + "' play '" +
                                ARPEGGIATOR_MODULE_PATH + "' --clock midi --latch";
    Child qvhost({"script", "-qfec", command, typescript}, rig.server.name(), (dir / "output.txt").string());
    ASSERT_TRUE(rig.sender.connectTo("qvhost:midi_in")) << output();
    rig.sender.waitUntil(rig.sender.now() + rate / 2);
    rig.sender.stallOnce(20);
    EXPECT_EQ(qvhost.wait(15), 0) << output();
    const std::string seen = slurp(typescript);
    EXPECT_NE(seen.find("\rclock midi waiting for Start | Mode Up"), std::string::npos) << seen;
    // One stall costs the server a few periods, each an xrun of its own.
    const std::size_t xruns = seen.find("| held - | latch | sounding - | ");
    ASSERT_NE(xruns, std::string::npos) << seen;
    EXPECT_NE(seen.find(" xrun", xruns), std::string::npos) << seen;
}

// Controllers steer the run at their own frames: the rate, then the Mode.
TEST_F(PlayTest, ControllersSteerRateAndMode) {
    Rig rig(256);
    ASSERT_TRUE(rig.server.running());
    std::unique_ptr<Child> qvhost =
        play(rig, {"--rate", "1/16", "--cc", "rate=22", "--cc", "mode=20", "--cc", "reset=23"});
    const std::vector<std::string> rates = rateChoices();
    const auto eighth = static_cast<int>(std::find(rates.begin(), rates.end(), "1/8") - rates.begin());
    const auto valueFor = [](int index, int count) {
        return static_cast<std::uint8_t>((index * 128 + count - 1) / count);
    };
    const std::uint64_t start = rig.sender.now() + 2000;
    press(rig.sender, start, {60, 64, 67});
    const std::uint64_t faster = start + 30000;
    rig.sender.send(faster, {0xB3, 22, valueFor(eighth, 21)}); // any channel
    const std::uint64_t down = start + 100000;
    rig.sender.send(down, {0xB0, 20, valueFor(2, 5)}); // Down
    rig.receiver.waitUntil(start + 160000);
    qvhost->signal(SIGINT);
    ASSERT_EQ(qvhost->wait(10), 0) << output();
    const std::vector<Message> ons = noteOns(rig.receiver.received());
    ASSERT_GE(ons.size(), 12u);
    std::vector<int> afterDown;
    // The first note may sound at the key, inside a step: the gaps from the second on.
    for (std::size_t i = 2; i < ons.size(); ++i) {
        const std::uint64_t gap = ons[i].frame - ons[i - 1].frame;
        if (ons[i].frame < faster) {
            EXPECT_EQ(gap, 6000u) << i; // sixteenths
        } else if (ons[i - 1].frame > faster) {
            EXPECT_EQ(gap, 12000u) << i; // eighths, on their own grid
        }
        if (ons[i - 1].frame > down) {
            afterDown.push_back(ons[i].bytes[1] - ons[i - 1].bytes[1]);
        }
    }
    ASSERT_GE(afterDown.size(), 2u);
    for (int step : afterDown) {
        EXPECT_TRUE(step < 0 || step == 7) << step; // down, and round again from the bottom
    }
    // Nothing of the steering reaches MIDI Out.
    for (const Message& m : rig.receiver.received()) {
        EXPECT_FALSE(gmpi::midi1::isControlChange(m.bytes) &&
                     (gmpi::midi1::controllerOf(m.bytes) == 20 || gmpi::midi1::controllerOf(m.bytes) == 22));
    }
    expectNothingHangs(rig.receiver.received());
}

// A Reset controller rising past the middle starts the pattern again, on the
// next step (never a note between steps); the Octave controller spreads over
// the Octave's choices.
TEST_F(PlayTest, ControllersResetAndSpanOctaves) {
    Rig rig(256);
    ASSERT_TRUE(rig.server.running());
    std::unique_ptr<Child> qvhost = play(rig, {"--cc", "reset=23", "--cc", "octaves=21"});
    const std::uint64_t start = rig.sender.now() + 2000;
    rig.sender.send(start, {0xB0, 21, 127}); // the widest: five octaves
    press(rig.sender, start + 10, {60, 64});
    const std::uint64_t reset = start + 6000 * 7 + 100;
    rig.sender.send(reset - 50, {0xB0, 23, 10});
    rig.sender.send(reset, {0xB0, 23, 100});
    rig.receiver.waitUntil(reset + 20000);
    qvhost->signal(SIGINT);
    ASSERT_EQ(qvhost->wait(10), 0) << output();
    std::vector<int> before;
    std::vector<int> after;
    std::vector<std::uint64_t> frames;
    for (const Message& m : noteOns(rig.receiver.received())) {
        (m.frame < reset ? before : after).push_back(m.bytes[1]);
        frames.push_back(m.frame);
    }
    ASSERT_GE(before.size(), 7u);
    EXPECT_EQ(std::vector<int>(before.begin(), before.begin() + 7), (std::vector<int>{60, 64, 72, 76, 84, 88, 96}));
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(after[0], 60) << "the pattern starts again";
    EXPECT_EQ(after[1], 64);
    for (const std::uint64_t frame : frames) {
        EXPECT_EQ((frame - frames.front()) % 6000, 0u) << "a note between steps, at " << frame - frames.front();
    }
}

TEST_F(PlayTest, PortsListsTheServersMidiPorts) {
    Rig rig(256);
    ASSERT_TRUE(rig.server.running());
    Child ports({QVHOST_PATH, "ports"}, rig.server.name(), (dir / "output.txt").string());
    ASSERT_EQ(ports.wait(10), 0) << output();
    const std::string text = output();
    EXPECT_NE(text.find("  output sender:out\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  input  receiver:in\n"), std::string::npos) << text;
}

// A port that is not there: the error line names the ones near it.
TEST_F(PlayTest, PortThatCannotBeConnectedGivesTheNearNames) {
    Rig rig(256);
    ASSERT_TRUE(rig.server.running());
    Child qvhost({QVHOST_PATH, "play", ARPEGGIATOR_MODULE_PATH, "--connect-out", "reciever:in"}, rig.server.name(),
                 (dir / "output.txt").string());
    EXPECT_EQ(qvhost.wait(10), 1);
    const std::string text = output();
    EXPECT_NE(text.find("qvhost: could not connect qvhost:midi_out to reciever:in; MIDI inputs near it: receiver:in "
                        "(qvhost ports lists them all)\n"),
              std::string::npos)
        << text;
    // qvhost's own output is no port to feed it from.
    Child again({QVHOST_PATH, "play", ARPEGGIATOR_MODULE_PATH, "--connect-in", "system:midi_capture_1"},
                rig.server.name(), (dir / "output.txt").string());
    EXPECT_EQ(again.wait(10), 1);
    const std::string line = output();
    EXPECT_NE(line.find("qvhost: could not connect system:midi_capture_1 to qvhost:midi_in; MIDI outputs near it: "),
              std::string::npos)
        << line;
    EXPECT_EQ(line.find("qvhost:midi_out"), std::string::npos) << line;
}

struct BadPlayCase {
    const char* name;
    std::vector<std::string> options;
    std::string error;
};

class BadPlayArgumentsTest : public PlayTest, public ::testing::WithParamInterface<BadPlayCase> {};

// Play refuses what render refuses of qvhost's own options.
TEST_F(PlayTest, OptionsThePluginCannotTakeAreRefusedBeforeAnyServerIsAsked) {
    Child qvhost({QVHOST_PATH, "play", PATTERN_ARPEGGIATOR_MODULE_PATH, "--swing", "0.3"}, "no-such-server-here",
                 (dir / "output.txt").string());
    EXPECT_EQ(qvhost.wait(10), 2);
    EXPECT_EQ(
        output().rfind("qvhost: --swing: plugin \"QV Pattern Arpeggiator\" swings with a Swing pin of its own", 0), 0u)
        << output();
}

TEST_P(BadPlayArgumentsTest, GiveOneLineBeforeAnyServerIsAsked) {
    std::vector<std::string> arguments = {QVHOST_PATH, "play", ARPEGGIATOR_MODULE_PATH};
    arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
    Child qvhost(arguments, "no-such-server-here", (dir / "output.txt").string());
    EXPECT_EQ(qvhost.wait(10), 2);
    EXPECT_EQ(output(), "qvhost: " + GetParam().error + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, BadPlayArgumentsTest,
    ::testing::Values(BadPlayCase{"Clock", {"--clock", "wall"}, "--clock is internal, transport or midi, not \"wall\""},
                      BadPlayCase{"Rate",
                                  {"--rate=1/12"},
                                  "--rate is 1/1, 1/2, 1/4, 1/8, 1/16, 1/32 or 1/64, with T for "
                                  "triplets (1/8T) or a dot for dotted notes (1/8.), not \"1/12\""},
                      BadPlayCase{"Tempo", {"--bpm", "2"}, "--bpm is from 3.6 to 999 (the tempo a MIDI file can hold)"},
                      BadPlayCase{"RenderOption", {"--out", "x.mid"}, "unknown option \"--out\""},
                      BadPlayCase{"MissingValue", {"--name"}, "--name needs a value"}),
    [](const auto& info) { return std::string(info.param.name); });

// play and ports alike: one line of ours, none of the JACK library's.
TEST_F(PlayTest, WithoutAServerSaysSoInOneLine) {
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{QVHOST_PATH, "play", ARPEGGIATOR_MODULE_PATH}, {QVHOST_PATH, "ports"}}) {
        Child qvhost(command, "no-such-server-here", (dir / "output.txt").string());
        EXPECT_EQ(qvhost.wait(10), 1);
        EXPECT_EQ(output(),
                  "qvhost: no JACK server: start one with jackd (for example jackd -d alsa, or jackd -d dummy)\n")
            << command[1];
    }
}

} // namespace
