// The live clock against the offline render: the same Clock code, the same
// block driver, so a live run and a render of the same performance agree.
#include "tools/qvhost/play/live_clock.h"
#include "tools/qvhost/play/live_status.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "host/block_driver.h"
#include "song/clock_schedule.h"
#include "host/module_file.h"
#include "host/render.h"

namespace {

struct Key {
    std::int64_t frame;
    std::array<std::uint8_t, 3> bytes;
};

// A performance: chords changing, keys released, pressed while the Clock is high.
const std::vector<Key> performance = {
    {1000, {0x90, 60, 100}}, {1000, {0x90, 64, 90}},  {50000, {0x90, 67, 80}}, {90000, {0x80, 60, 0}},
    {93100, {0x90, 72, 70}}, {150000, {0x80, 64, 0}}, {150000, {0x80, 67, 0}}, {201234, {0x90, 55, 99}},
};

TEST(LiveClockTest, LiveRunGivesTheRendersNotesOnTheRendersFrames) {
    const ModuleFile module(ARPEGGIATOR_MODULE_PATH);
    constexpr std::int32_t period = 256;
    constexpr std::int64_t length = 48000 * 6;
    const LiveClock::Settings settings{LiveClock::Source::Internal, 132, 1.0 / 6, 0.4, 0.2, 48000};

    PluginInstance offline(module, "QV Arpeggiator");
    const PluginDescription& pins = offline.description();
    std::vector<ScheduledEvent> events = {scheduledValue(0, pins.pin("Mode").id, 3)};
    for (const Key& key : performance) {
        events.push_back(scheduledMidi(key.frame, pins.pin("MIDI In").id, key.bytes));
    }
    const ClockSchedule clock(TempoMap(settings.bpm), settings.stepBeats, settings.gate, settings.swing, 48000);
    for (std::int64_t k = 0; clock.rise(k) < length; ++k) {
        events.push_back(scheduledValue(clock.rise(k), pins.pin("Clock").id, 1));
        events.push_back(scheduledValue(clock.fall(k), pins.pin("Clock").id, 0));
    }
    std::vector<RenderedOutput> rendered = render(offline, events, length, {period, false});

    // Live: a period at a time, keys first at a frame, then the clock's edges.
    PluginInstance live(module, "QV Arpeggiator");
    BlockDriver driver(live, 64);
    LiveClock liveClock(settings);
    LiveClock::Edge edges[64];
    std::vector<RenderedOutput> played;
    std::size_t next = 0;
    for (std::int64_t start = 0; start < length; start += period) {
        if (start == 0) {
            driver.value(0, pins.pin("Mode").id, 3);
        }
        const std::size_t count = liveClock.period(start, period, {}, edges, 64);
        std::size_t edge = 0;
        for (; next < performance.size() && performance[next].frame < start + period; ++next) {
            const auto frame = static_cast<std::int32_t>(performance[next].frame - start);
            for (; edge < count && edges[edge].frame < frame; ++edge) {
                driver.value(edges[edge].frame, pins.pin("Clock").id, edges[edge].kind == LiveClock::Edge::ClockHigh);
            }
            driver.midi(frame, pins.pin("MIDI In").id, performance[next].bytes);
        }
        for (; edge < count; ++edge) {
            driver.value(edges[edge].frame, pins.pin("Clock").id, edges[edge].kind == LiveClock::Edge::ClockHigh);
        }
        const OutputBuffer& outputs = driver.run(period);
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            played.push_back({start + outputs[i].timestamp, outputs[i].pinId, outputs[i].bytes});
        }
    }
    ASSERT_GT(rendered.size(), 50u);
    EXPECT_EQ(played, rendered);
}

TEST(LiveClockTest, TransportStartResetsAndStopEndsTheStep) {
    LiveClock clock({LiveClock::Source::Transport, 120, 0.25, 0.5, 0, 48000});
    LiveClock::Edge edges[16];
    const LiveClock::Transport stopped;
    EXPECT_EQ(clock.period(0, 4096, stopped, edges, 16), 0u);
    // Rolling from frame 0 at 120 BPM: sixteenths 6000 frames apart, high for 3000.
    LiveClock::Transport rolling{true, 0, {}, {}, {}, {}, {}};
    ASSERT_EQ(clock.period(4096, 4096, rolling, edges, 16), 4u);
    EXPECT_EQ(edges[0].kind, LiveClock::Edge::ResetHigh); // the pattern from its top, on the beat
    EXPECT_EQ(edges[1].kind, LiveClock::Edge::ClockHigh);
    EXPECT_EQ(edges[1].frame, 0);
    EXPECT_EQ(edges[2].kind, LiveClock::Edge::ResetLow);
    EXPECT_EQ(edges[2].frame, 1);
    EXPECT_EQ(edges[3].kind, LiveClock::Edge::ClockLow);
    EXPECT_EQ(edges[3].frame, 3000);
    rolling.frame = 4096;
    ASSERT_EQ(clock.period(8192, 4096, rolling, edges, 16), 1u);
    EXPECT_EQ(edges[0].kind, LiveClock::Edge::ClockHigh);
    EXPECT_EQ(edges[0].frame, 6000 - 4096);
    // Stopped with the Clock high: the step ends at once.
    ASSERT_EQ(clock.period(12288, 4096, stopped, edges, 16), 1u);
    EXPECT_EQ(edges[0].kind, LiveClock::Edge::ClockLow);
    EXPECT_EQ(edges[0].frame, 0);
    // Rolling again elsewhere (a relocation): reset, and the steps of the new place.
    rolling.frame = 48000;
    ASSERT_EQ(clock.period(16384, 4096, rolling, edges, 16), 4u);
    EXPECT_EQ(edges[0].kind, LiveClock::Edge::ResetHigh);
    EXPECT_EQ(edges[1].kind, LiveClock::Edge::ClockHigh);
    EXPECT_EQ(edges[1].frame, 0);
}

TEST(LiveClockTest, TimebaseMastersBeatAndTempoWin) {
    LiveClock clock({LiveClock::Source::Transport, 60, 0.25, 0.5, 0, 48000});
    LiveClock::Edge edges[16];
    // Beat 0.2 at 150 BPM (19200 frames a beat): the next sixteenth, beat 0.25, is 960 frames on.
    const LiveClock::Transport master{true, 777, 0.2, 150.0, {}, {}, {}};
    ASSERT_GE(clock.period(0, 2048, master, edges, 16), 3u);
    EXPECT_EQ(edges[1].kind, LiveClock::Edge::ResetLow);
    EXPECT_EQ(edges[2].kind, LiveClock::Edge::ClockHigh);
    EXPECT_EQ(edges[2].frame, 960);
}

// The bar grid live: the run's own clock counts 4/4 bars, a timebase
// master's bars are its own (here 3/4); dotted quarters start again on
// every downbeat.
TEST(LiveClockTest, StepsStartAgainAtEveryBarLine) {
    const auto rises = [](LiveClock::Source source, std::optional<double> masterBar) {
        LiveClock clock({source, 120, 1.5, 0.5, 0, 48000, 4.0});
        LiveClock::Edge edges[16];
        std::vector<double> beats;
        for (std::int64_t frame = 0; frame < 10 * 24000; frame += 1024) {
            const LiveClock::Transport at{true, frame, {}, {}, {}, {}, masterBar};
            const std::size_t count = clock.period(frame, 1024, at, edges, 16);
            for (std::size_t i = 0; i < count; ++i) {
                if (edges[i].kind == LiveClock::Edge::ClockHigh) {
                    beats.push_back(static_cast<double>(frame + edges[i].frame) / 24000);
                }
            }
        }
        return beats;
    };
    EXPECT_EQ(rises(LiveClock::Source::Internal, {}), (std::vector<double>{0, 1.5, 3, 4, 5.5, 7, 8, 9.5}));
    EXPECT_EQ(rises(LiveClock::Source::Transport, {}), (std::vector<double>{0, 1.5, 3, 4, 5.5, 7, 8, 9.5}));
    EXPECT_EQ(rises(LiveClock::Source::Transport, 3.0), (std::vector<double>{0, 1.5, 3, 4.5, 6, 7.5, 9}));
}

// For a plugin's Bar pin: a bar line on the frame of each bar's first rise,
// just before it, low again at that step's fall; on the master's bars too.
TEST(LiveClockTest, BarLinesComeWithEachBarsFirstRise) {
    const auto bars = [](LiveClock::Source source, std::optional<double> masterBar) {
        LiveClock::Settings settings{source, 120, 1.5, 0.5, 0, 48000, 4.0};
        settings.barEdges = true;
        LiveClock clock(settings);
        LiveClock::Edge edges[16];
        std::vector<double> lines;
        for (std::int64_t frame = 0; frame < 10 * 24000; frame += 1024) {
            const LiveClock::Transport at{true, frame, {}, {}, {}, {}, masterBar};
            const std::size_t count = clock.period(frame, 1024, at, edges, 16);
            for (std::size_t i = 0; i < count; ++i) {
                if (edges[i].kind == LiveClock::Edge::BarHigh) {
                    EXPECT_TRUE(i + 1 < count && edges[i + 1].kind == LiveClock::Edge::ClockHigh &&
                                edges[i + 1].frame == edges[i].frame);
                    lines.push_back(static_cast<double>(frame + edges[i].frame) / 24000);
                } else if (edges[i].kind == LiveClock::Edge::BarLow) {
                    EXPECT_TRUE(i > 0 && edges[i - 1].kind == LiveClock::Edge::ClockLow);
                }
            }
        }
        return lines;
    };
    EXPECT_EQ(bars(LiveClock::Source::Internal, {}), (std::vector<double>{0, 4, 8}));
    EXPECT_EQ(bars(LiveClock::Source::Transport, {}), (std::vector<double>{0, 4, 8}));
    EXPECT_EQ(bars(LiveClock::Source::Transport, 3.0), (std::vector<double>{0, 3, 6, 9}));
}

// A master whose first beat lagged a period (256 frames, under 1/64 of a
// beat at 120 BPM), its beats cut down to whole ticks: its later beats put
// the steps back on its grid within a tick at once, and exactly soon after,
// not after the next locate.
TEST(LiveClockTest, StepsFollowAMasterWhoseFirstBeatLagged) {
    LiveClock clock({LiveClock::Source::Transport, 120, 0.25, 0.5, 0, 48000});
    LiveClock::Edge edges[16];
    constexpr double tick = 1.0 / 1920;
    std::vector<std::int64_t> rises; // in transport frames
    for (std::int64_t frame = 48000; frame < 96000; frame += 256) {
        const std::int64_t told = frame == 48000 ? frame - 256 : frame;
        const double beat = std::floor(static_cast<double>(told) / 24000 / tick) * tick; // whole ticks
        const LiveClock::Transport at{true, frame, beat, 120.0, {}, tick, {}};
        const std::size_t count = clock.period(frame, 256, at, edges, 16);
        for (std::size_t i = 0; i < count; ++i) {
            if (edges[i].kind == LiveClock::Edge::ClockHigh && frame > 48000) {
                rises.push_back(frame + edges[i].frame);
            }
        }
    }
    // The count climbs to the true beat as the master's cut-off ticks show it:
    // 25 periods on (6,400 frames), a period starts on a whole tick.
    ASSERT_EQ(rises.size(), 8u);
    EXPECT_LE(rises[0] - 54000, 13); // within a tick (12.5 frames) at first
    for (std::size_t i = 1; i < rises.size(); ++i) {
        EXPECT_EQ(rises[i], 54000 + 6000 * static_cast<std::int64_t>(i)) << i;
    }
}

// Rising edges over many periods, with a step change at one absolute frame.
std::vector<std::int64_t> risesWithAChange(LiveClock::Source source, std::int64_t changeAt, std::size_t index) {
    LiveClock clock({source, 120, 0.25, 0.5, 0, 48000}, {0.5, 1.0 / 12});
    LiveClock::Edge edges[64];
    std::vector<std::int64_t> rises;
    const LiveClock::Transport rolling{true, 0, {}, {}, {}, {}, {}};
    for (std::int64_t start = 0; start < 96000; start += 256) {
        if (changeAt >= start && changeAt < start + 256) {
            clock.changeStep(index, static_cast<std::int32_t>(changeAt - start));
        }
        LiveClock::Transport transport = rolling;
        transport.frame = start;
        const std::size_t count = clock.period(start, 256, transport, edges, 64);
        for (std::size_t i = 0; i < count; ++i) {
            if (edges[i].kind == LiveClock::Edge::ClockHigh) {
                rises.push_back(start + edges[i].frame);
            }
        }
    }
    return rises;
}

// The step changes at its frame: a sounding note ends there, and the steps
// go on on the new grid of the same beats, from the first one after it.
TEST(LiveClockTest, StepChangesAtItsFrameOntoTheNewGrid) {
    for (LiveClock::Source source : {LiveClock::Source::Internal, LiveClock::Source::Transport}) {
        const std::vector<std::int64_t> rises = risesWithAChange(source, 25000, 0); // to eighths
        std::vector<std::int64_t> expected;
        for (std::int64_t k = 0; 6000 * k < 25000; ++k) {
            expected.push_back(6000 * k);
        }
        for (std::int64_t k = 3; 12000 * k < 96000; ++k) {
            expected.push_back(12000 * k);
        }
        EXPECT_EQ(rises, expected) << static_cast<int>(source);
    }
}

TEST(LiveClockTest, MidiClockStepChangesFromTheNextClock) {
    LiveClock clock({LiveClock::Source::Midi, 120, 0.25, 0.5, 0, 48000}, {0.5});
    LiveClock::Edge edges[64];
    std::vector<int> risesAt; // clock numbers
    clock.midiClock(0xFA, 0);
    clock.period(0, 256, {}, edges, 64);
    for (int tick = 0; tick < 96; ++tick) {
        if (tick == 20) {
            clock.changeStep(0, 0); // to eighths: twelve clocks a step
        }
        clock.midiClock(0xF8, 0);
        const std::size_t count = clock.period(0, 256, {}, edges, 64);
        for (std::size_t i = 0; i < count; ++i) {
            if (edges[i].kind == LiveClock::Edge::ClockHigh) {
                risesAt.push_back(tick);
            }
        }
    }
    EXPECT_EQ(risesAt, (std::vector<int>{0, 6, 12, 18, 24, 36, 48, 60, 72, 84}));
}

TEST(LiveClockTest, StepChosenWhileTheTransportStandsIsTheOneItStartsWith) {
    LiveClock clock({LiveClock::Source::Transport, 120, 0.25, 0.5, 0, 48000}, {0.5});
    LiveClock::Edge edges[16];
    clock.changeStep(0, 100); // eighths, while stopped
    EXPECT_EQ(clock.period(0, 4096, {}, edges, 16), 0u);
    const LiveClock::Transport rolling{true, 0, {}, {}, {}, {}, {}};
    std::vector<std::int64_t> rises;
    for (std::int64_t start = 0; start < 48000; start += 4096) {
        LiveClock::Transport at = rolling;
        at.frame = start;
        const std::size_t count = clock.period(4096 + start, 4096, at, edges, 16);
        for (std::size_t i = 0; i < count; ++i) {
            if (edges[i].kind == LiveClock::Edge::ClockHigh) {
                rises.push_back(start + edges[i].frame);
            }
        }
    }
    EXPECT_EQ(rises, (std::vector<std::int64_t>{0, 12000, 24000, 36000, 48000}));
}

// A Reset on a period's last frame: its low comes at the next period's
// first, so the two never meet in one group.
TEST(LiveClockTest, ResetOnThePeriodsLastFrameEndsInTheNext) {
    for (LiveClock::Source source : {LiveClock::Source::Internal, LiveClock::Source::Midi}) {
        LiveClock clock({source, 120, 0.25, 0.5, 0, 48000});
        LiveClock::Edge edges[16];
        clock.period(0, 256, {}, edges, 16);
        clock.resetAt(255);
        std::size_t count = clock.period(256, 256, {}, edges, 16);
        ASSERT_GE(count, 1u);
        EXPECT_EQ(edges[count - 1].kind, LiveClock::Edge::ResetHigh) << static_cast<int>(source);
        EXPECT_EQ(edges[count - 1].frame, 255);
        count = clock.period(512, 256, {}, edges, 16);
        ASSERT_GE(count, 1u);
        EXPECT_EQ(edges[0].kind, LiveClock::Edge::ResetLow);
        EXPECT_EQ(edges[0].frame, 0);
    }
}

// A Reset a player asks for while a step sounds waits for the next step:
// high just before its rise, low a frame later, nothing between steps.
TEST(LiveClockTest, ResetAskedForBetweenStepsComesWithTheNextRise) {
    LiveClock clock({LiveClock::Source::Internal, 120, 0.25, 0.5, 0, 48000}); // a step every 6000 frames
    LiveClock::Edge edges[16];
    clock.period(0, 256, {}, edges, 16); // the first step rises at 0 and sounds
    clock.resetOnNextStep();
    std::vector<std::pair<std::int64_t, LiveClock::Edge::Kind>> seen;
    for (std::int64_t start = 256; start < 11776; start += 256) { // up to the next rise, at 12000
        const std::size_t count = clock.period(start, 256, {}, edges, 16);
        for (std::size_t i = 0; i < count; ++i) {
            seen.emplace_back(start + edges[i].frame, edges[i].kind);
        }
    }
    using E = LiveClock::Edge;
    EXPECT_EQ(seen, (std::vector<std::pair<std::int64_t, E::Kind>>{{3000, E::ClockLow},
                                                                   {6000, E::ResetHigh},
                                                                   {6000, E::ClockHigh},
                                                                   {6001, E::ResetLow},
                                                                   {9000, E::ClockLow}}));
}

// The status line says what a player must know of the run: the clock's
// state, the latch, the server's xruns.
TEST(StatusLineTest, SaysTheClocksStateTheLatchAndXruns) {
    LiveStatus::Snapshot status;
    status.tempo = 120;
    status.held = {60, 64};
    status.sounding = 64;
    const auto line = [&](const std::string& clock) {
        return statusLine(clock, "1/16", {"Mode Up", "Octave 1"}, status);
    };
    EXPECT_EQ(line("internal"),
              "clock internal 120.0 BPM | Mode Up | Octave 1 | rate 1/16 | held C4 E4 | sounding E4 | step -");
    status.clockState = LiveStatus::ClockState::Rolling;
    status.latch = true;
    EXPECT_EQ(line("transport"), "clock transport rolling 120.0 BPM | Mode Up | Octave 1 | rate 1/16 | held C4 E4 | "
                                 "latch | sounding E4 | step -");
    status.clockState = LiveStatus::ClockState::Stopped;
    status.tempo = 0;
    status.latch = false;
    status.xruns = 1;
    EXPECT_EQ(line("transport"),
              "clock transport stopped | Mode Up | Octave 1 | rate 1/16 | held C4 E4 | sounding E4 | step - | 1 xrun");
    status.clockState = LiveStatus::ClockState::WaitingForStart;
    status.xruns = 3;
    status.step = 7;
    EXPECT_EQ(line("midi"),
              "clock midi waiting for Start | Mode Up | Octave 1 | rate 1/16 | held C4 E4 | sounding E4 | step 7 | 3 "
              "xruns");
}

// Any plugin's line shows the pins given and nothing of pins it lacks.
TEST(StatusLineTest, ShowsThePinsItIsGiven) {
    LiveStatus::Snapshot status;
    status.step = 12;
    EXPECT_EQ(statusLine("internal", "1/8", {"Order Down", "Latch Hold"}, status),
              "clock internal | Order Down | Latch Hold | rate 1/8 | held - | sounding - | step 12");
    EXPECT_EQ(statusLine("internal", "1/8", {}, status), "clock internal | rate 1/8 | held - | sounding - | step 12");
}

// The clocks numbered from 0 after `before` (real-time messages and Song
// Position Pointers, given as positions), at which the Clock rises.
struct MidiStep {
    int songPosition = -1; // sixteenths, or -1 for a real-time status
    std::uint8_t status = 0;
};
std::vector<int> midiRises(LiveClock& clock, const std::vector<MidiStep>& before, int clocks) {
    LiveClock::Edge edges[64];
    for (const MidiStep& step : before) {
        if (step.songPosition >= 0) {
            clock.songPosition(step.songPosition, 0);
        } else {
            clock.midiClock(step.status, 0);
        }
        clock.period(0, 256, {}, edges, 64);
    }
    std::vector<int> rises;
    for (int tick = 0; tick < clocks; ++tick) {
        clock.midiClock(0xF8, 0);
        const std::size_t count = clock.period(0, 256, {}, edges, 64);
        for (std::size_t i = 0; i < count; ++i) {
            if (edges[i].kind == LiveClock::Edge::ClockHigh) {
                rises.push_back(tick);
            }
        }
    }
    return rises;
}

// Clocks with no Start before them (it came before the run began) start the
// run at once; after a Stop only a Start or Continue does.
TEST(LiveClockTest, MidiClockWithoutStartStartsOnItsFirstClock) {
    LiveClock clock({LiveClock::Source::Midi, 120, 0.25, 0.5, 0, 48000});
    EXPECT_TRUE(clock.waitingForStart());
    EXPECT_EQ(midiRises(clock, {}, 20), (std::vector<int>{0, 6, 12, 18}));
    EXPECT_FALSE(clock.waitingForStart());
    EXPECT_EQ(midiRises(clock, {{-1, 0xFC}}, 20), std::vector<int>{});
    EXPECT_TRUE(clock.waitingForStart());
}

// Song Position Pointer, sent while stopped, moves where Continue goes on:
// the steps stay on the song's beats (eighths: twelve clocks a step).
TEST(LiveClockTest, SongPositionPointerMovesWhereContinueGoesOn) {
    const std::vector<std::pair<int, std::vector<int>>> cases = {
        {0, {0, 12, 24}},  // the top
        {1, {6, 18, 30}},  // a sixteenth in: the next eighth is six clocks on
        {8, {0, 12, 24}},  // on a beat
        {9, {6, 18, 30}}}; // a sixteenth past it
    for (const auto& [position, rises] : cases) {
        LiveClock clock({LiveClock::Source::Midi, 120, 0.5, 0.5, 0, 48000});
        midiRises(clock, {{-1, 0xFA}}, 30); // played a while
        EXPECT_EQ(midiRises(clock, {{-1, 0xFC}, {position, 0}, {-1, 0xFB}}, 36), rises) << position;
    }
}

// A transport that moves on by as much as the server's own clock lost
// periods (an xrun): the pattern goes on. One that moves on its own was
// relocated: the pattern begins again.
TEST(LiveClockTest, LostPeriodsAreNoRelocation) {
    LiveClock clock({LiveClock::Source::Transport, 120, 0.25, 0.5, 0, 48000});
    LiveClock::Edge edges[16];
    const auto resets = [&](std::int64_t frame, std::int64_t server) {
        const LiveClock::Transport at{true, frame, {}, {}, server, {}, {}};
        const std::size_t count = clock.period(server, 1024, at, edges, 16);
        return std::count_if(edges, edges + count,
                             [](const LiveClock::Edge& e) { return e.kind == LiveClock::Edge::ResetHigh; });
    };
    EXPECT_EQ(resets(0, 5000), 1);      // started
    EXPECT_EQ(resets(1024, 6024), 0);   // on
    EXPECT_EQ(resets(5120, 10120), 0);  // four periods lost: still on
    EXPECT_EQ(resets(96000, 11144), 1); // relocated
    EXPECT_EQ(resets(97024, 12168), 0);
    // Periods the server's clock counts but the transport did not roll
    // through (an xrun at small periods): no relocation either.
    EXPECT_EQ(resets(98048, 16264), 0);  // three more lost to the server, none to the transport
    EXPECT_EQ(resets(100096, 18312), 0); // one of the next lost, the transport a period behind
    EXPECT_EQ(resets(50000, 19336), 1);  // back: relocated
    EXPECT_EQ(resets(51024, 20360), 0);
    EXPECT_EQ(resets(80000, 22408), 1); // ahead of what the server lost: relocated
    EXPECT_EQ(resets(81024, 23432), 0);
    // Read late, after the next cycle began: the transport a period ahead of
    // the server's clock, then level again. No relocation.
    EXPECT_EQ(resets(83072, 24456), 0);
    EXPECT_EQ(resets(84096, 26504), 0);
    EXPECT_EQ(resets(90000, 27528), 1); // more than a period ahead: relocated
}

} // namespace
