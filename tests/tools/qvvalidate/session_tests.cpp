#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <set>

#include "host/description.h"
#include "module/host_event.h"
#include "tools/qvvalidate/sessions/output_check.h"
#include "tools/qvvalidate/sessions/session.h"
#include "tools/qvvalidate/sessions/session_player.h"

namespace {

// The tests rely on these pins by number: 0 is a bool with the values 0 and 1, 1 an enum with the
// values 0 to 2 from its three choices, 2 the only MIDI input. An id outside 0 to 3 names no pin.
PluginDescription plugin() {
    return {"P",
            "P",
            "",
            {{0, "Gate", PinDirection::In, PinDatatype::Bool, "0", {}},
             {1, "Shape", PinDirection::In, PinDatatype::Int, "1", parseChoices("A,B,C")},
             {2, "MIDI In", PinDirection::In, PinDatatype::Midi, "", {}},
             {3, "MIDI Out", PinDirection::Out, PinDatatype::Midi, "", {}}}};
}

// Events are compared by a plain integer type, so the enum values are converted once here.
constexpr std::int32_t midiType = static_cast<std::int32_t>(MpEventType::Midi);
constexpr std::int32_t valueType = static_cast<std::int32_t>(MpEventType::PinValue);

TEST(SessionTest, TheSameSeedMakesTheSameSession) {
    for (const SessionKind kind : {SessionKind::WellFormed, SessionKind::Malformed, SessionKind::Dense}) {
        const Session a = makeSession(plugin(), 42, kind), b = makeSession(plugin(), 42, kind);
        // ASSERT, as the loop indexes both lists by the length of the first.
        ASSERT_EQ(a.events.size(), b.events.size());
        for (std::size_t i = 0; i < a.events.size(); ++i) {
            EXPECT_EQ(a.events[i].frame, b.events[i].frame);
            EXPECT_EQ(a.events[i].bytes, b.events[i].bytes);
        }
    }
}

// Over many seeds: in frame order, inside the session, defaults first, every
// well-formed event valid for its pin, and the release at the end.
// The keys down at a frame of a session, by channel and note.
// Keys travel as MIDI 1.0 bytes, MIDI 2.0 packets or MIDI 1.0 packets; all
// notes off on a channel lets its keys go.
std::set<std::pair<int, int>> keysDownAt(const Session& session, std::int64_t frame, bool allNotesOffLetsGo = true) {
    std::set<std::pair<int, int>> down;
    for (const ScheduledEvent& e : session.events) {
        if (e.frame > frame || e.type != midiType) {
            continue;
        }
        const bool packet = e.bytes[0] < 0x80;
        const bool midi2 = packet && (e.bytes[0] >> 4) == 4;
        const int status = packet ? e.bytes[1] : e.bytes[0];
        const int note = packet ? e.bytes[2] : e.bytes[1];
        const int velocity = packet ? e.bytes[3] : e.bytes[2];
        const bool on = (status & 0xF0) == 0x90 && (midi2 || velocity > 0);
        if ((status & 0xF0) == 0x90 || (status & 0xF0) == 0x80) {
            on ? (void)down.insert({status & 0x0F, note}) : (void)down.erase({status & 0x0F, note});
        } else if (allNotesOffLetsGo && (status & 0xF0) == 0xB0 && note == 123) {
            std::erase_if(down, [&](const auto& key) { return key.first == (status & 0x0F); });
        }
    }
    return down;
}

// Controller 123 or 120 as MIDI 1.0 bytes or a MIDI 2.0 packet.
bool isAllNotesOff(const gmpi::midi::MessageBytes& bytes) {
    if (bytes.size() == 3) {
        return (bytes[0] & 0xF0) == 0xB0 && (bytes[1] == 123 || bytes[1] == 120);
    }
    return bytes.size() == 8 && (bytes[0] >> 4) == 4 && (bytes[1] & 0xF0) == 0xB0 &&
           (bytes[2] == 123 || bytes[2] == 120);
}

// Sessions that change values end their playing with every enum value and
// both states of every bool, which a plugin whose note-offs follow a value
// must meet with keys down.
TEST(SessionTest, VariedSessionsSweepEveryValueBeforeTheRelease) {
    int swept = 0;
    for (int index = 1; index < 40; index += 2) {
        const Session session = makeSession(plugin(), 1000 + index, SessionKind::WellFormed, index);
        std::set<std::pair<std::int32_t, std::int32_t>> seen; // pin, value, in the last 4,000 frames
        for (const ScheduledEvent& e : session.events) {
            if (e.type == valueType && e.frame >= session.releaseFrame - 4000 && e.frame < session.releaseFrame) {
                std::int32_t v = 0;
                std::memcpy(&v, e.bytes.data(), std::min<std::size_t>(e.bytes.size(), 4));
                seen.insert({e.pinId, e.pinId == 0 ? v & 0xFF : v});
            }
        }
        EXPECT_EQ(seen, (std::set<std::pair<std::int32_t, std::int32_t>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 2}}))
            << "session " << index;
        swept += keysDownAt(session, session.releaseFrame - 1).empty() ? 0 : 1;
    }
    EXPECT_GT(swept, 10); // most with keys down while they sweep
}

TEST(SessionTest, AllNotesOffSessionsEndWithKeysDownAndEveryChannelSilenced) {
    for (int index = 0; index < 8; ++index) {
        const Session session = makeSession(plugin(), 77 + index, SessionKind::AllNotesOff, index);
        ASSERT_EQ(session.allNotesOffFrame, session.releaseFrame);
        std::set<std::pair<int, int>> silenced; // controller, channel
        for (const ScheduledEvent& e : session.events) {
            if (e.frame == session.allNotesOffFrame && e.type == midiType && (e.bytes[0] & 0xF0) == 0xB0) {
                silenced.insert({e.bytes[1], e.bytes[0] & 0x0F});
            }
        }
        for (int channel = 0; channel < 16; ++channel) {
            for (int controller : {64, 120, 123}) {
                EXPECT_TRUE(silenced.count({controller, channel})) << controller << " on channel " << channel;
            }
        }
        // No key's note-off: the keys stay down through it.
        EXPECT_EQ(keysDownAt(session, session.releaseFrame, false),
                  keysDownAt(session, session.releaseFrame - 1, false));
    }
    EXPECT_EQ(makeSession(plugin(), 1, SessionKind::AllNotesOff).describe(), "all-notes-off session 0 (seed 1)");
}

TEST(SessionTest, WellFormedSessionsHoldWhatAHostMaySend) {
    for (std::uint64_t seed = 0; seed < 50; ++seed) {
        const Session session = makeSession(plugin(), seed, SessionKind::WellFormed, static_cast<int>(seed));
        ASSERT_FALSE(session.events.empty());
        EXPECT_EQ(session.events.front().frame, 0);
        // Half the sessions end with all notes off, after the release and nothing else.
        ASSERT_EQ(session.allNotesOffFrame, seed % 2 == 1 ? session.releaseFrame + sessionTail / 2 : -1);
        for (std::size_t i = 0; i < session.events.size(); ++i) {
            const ScheduledEvent& e = session.events[i];
            if (e.frame > session.releaseFrame) {
                ASSERT_EQ(e.frame, session.allNotesOffFrame);
                ASSERT_TRUE(isAllNotesOff(e.bytes)) << hex(e.bytes);
            }
            if (i > 0) {
                ASSERT_GE(e.frame, session.events[i - 1].frame);
            }
            if (e.type == midiType) {
                ASSERT_EQ(e.pinId, 2);
                ASSERT_EQ(midiFault(e.bytes), "") << hex(e.bytes);
            } else {
                ASSERT_EQ(e.type, valueType);
                ASSERT_TRUE(e.pinId == 0 || e.pinId == 1);
                std::int32_t v = 0;
                std::memcpy(&v, e.bytes.data(), std::min<std::size_t>(e.bytes.size(), 4));
                ASSERT_TRUE(e.pinId == 0 ? (v & 0xFF) <= 1 : v >= 0 && v <= 2) << v;
            }
        }
        // Every key pressed is let go by the end.
        EXPECT_TRUE(keysDownAt(session, session.length).empty()) << "seed " << seed;
    }
}

TEST(SessionTest, MalformedSessionsCarryMalformedMidi) {
    std::size_t malformed = 0, unknownPins = 0;
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
        for (const ScheduledEvent& e : makeSession(plugin(), seed, SessionKind::Malformed).events) {
            malformed += e.type == midiType && (e.size > 8 && !e.byPointer ? true : !midiFault(e.bytes).empty());
            unknownPins += e.pinId < 0 || e.pinId > 3;
        }
    }
    EXPECT_GT(malformed, 100u);
    EXPECT_GT(unknownPins, 10u);
}

TEST(BlockPlanTest, CoversTheSessionExactly) {
    for (const std::int32_t fixed : {0, 1, 7, 64, 4096}) {
        // A fixed length of 0 leaves the lengths to the plan. 100003 divides by none of 7, 64 and
        // 4096, so a shorter last block is needed: by 7 it makes 14286 blocks and a rest of 1.
        const std::vector<std::int32_t> blocks = blockPlan(100003, fixed, 9);
        // The 64-bit start value makes accumulate add in 64 bits.
        EXPECT_EQ(std::accumulate(blocks.begin(), blocks.end(), std::int64_t{0}), 100003);
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            EXPECT_GE(blocks[i], 1);
            EXPECT_LE(blocks[i], 4096);
            // The last block is left out, since it holds only the rest.
            if (fixed > 0 && i + 1 < blocks.size()) {
                EXPECT_EQ(blocks[i], fixed);
            }
        }
    }
}

} // namespace
