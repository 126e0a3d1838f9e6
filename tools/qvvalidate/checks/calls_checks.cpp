// Every call the format lets a host make, beyond what a session plays: events
// of every type, data pointed at rather than inline, blocks of no frames, and
// prepare through each view at any time. A crash fails the check in its
// child; outputs are checked as they come.
#include <algorithm>
#include <random>
#include <string>

#include "host/module_file.h"
#include "host/plugin_instance.h"
#include "module/host_event.h"
#include "tools/qvvalidate/checks/checks.h"
#include "tools/qvvalidate/checks/reference_runs.h"
#include "tools/qvvalidate/sessions/session_checks.h"
#include "tools/qvvalidate/sessions/session_player.h"

namespace {

// The session with, now and then, a state change (A or B) on each value
// input pin and a request to refresh the outputs, among its own events.
Session withEveryEventType(const PluginDescription& plugin, Session session) {
    std::mt19937_64 random(session.seed ^ 0x2545F4914F6CDD1Dull);
    const auto draw = [&](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(random);
    };
    std::vector<ScheduledEvent> events;
    for (std::int64_t frame = draw(0, 2000); frame < session.releaseFrame; frame += draw(300, 4000)) {
        for (const PinDescription& pin : plugin.pins) {
            if (pin.direction == PinDirection::In && pin.datatype != PinDatatype::Midi) {
                const MpEventType type = draw(0, 1) == 0 ? MpEventType::PinStateA : MpEventType::PinStateB;
                events.push_back({frame, static_cast<std::int32_t>(type), pin.id, 0, false, {}});
            }
        }
        events.push_back({frame, static_cast<std::int32_t>(MpEventType::RefreshOutputs), 0, 0, false, {}});
    }
    session.events.insert(session.events.end(), events.begin(), events.end());
    std::stable_sort(session.events.begin(), session.events.end(),
                     [](const ScheduledEvent& a, const ScheduledEvent& b) { return a.frame < b.frame; });
    return session;
}

// The session with every event's data pointed at, as a host may hand even
// four bytes: the pointer, not the size, says where the data is.
Session withDataByPointer(Session session) {
    for (ScheduledEvent& event : session.events) {
        event.byPointer = !event.bytes.empty();
    }
    return session;
}

// Random blocks with a block of 0 frames before every third: some of them
// at a frame with events, which they then carry.
std::vector<std::int32_t> withEmptyBlocks(const std::vector<std::int32_t>& blocks) {
    std::vector<std::int32_t> plan;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (i % 3 == 0) {
            plan.push_back(0);
        }
        plan.push_back(blocks[i]);
    }
    plan.push_back(0);
    return plan;
}

} // namespace

namespace {

// Every refresh is answered at its frame by every value output of the
// plugin; empty when it is, else the first that is not.
std::string unansweredRefresh(const PluginDescription& plugin, const Session& varied, const PlayResult& result) {
    for (const ScheduledEvent& event : varied.events) {
        if (event.type != static_cast<std::int32_t>(MpEventType::RefreshOutputs)) {
            continue;
        }
        for (const PinDescription& pin : plugin.pins) {
            if (pin.direction != PinDirection::Out || pin.datatype == PinDatatype::Midi) {
                continue;
            }
            const bool answered = std::any_of(result.outputs.begin(), result.outputs.end(), [&](const auto& output) {
                return output.sample == event.frame && output.pinId == pin.id;
            });
            if (!answered) {
                return "output refresh at frame " + std::to_string(event.frame) + " not answered by pin " +
                       std::to_string(pin.id) + " (\"" + pin.name +
                       "\"): a host asking for the outputs' values "
                       "does not learn that one";
            }
        }
    }
    return {};
}

} // namespace

Outcome checkEveryEventType(CheckContext& context) {
    return forEachSession(
        context, SessionKind::WellFormed,
        [&](const PluginDescription& plugin, const Session& session, SessionTally& tally) {
            const Session varied = withEveryEventType(plugin, session);
            ++tally.played;
            const PlayResult result =
                playSession(context.module(), plugin, varied, blockPlan(varied.length, 0, varied.seed));
            if (result.fault) {
                return faultOutcome(plugin, session, result.fault);
            }
            if (const std::string unanswered = unansweredRefresh(plugin, varied, result); !unanswered.empty()) {
                return Outcome::fail(whereIn(plugin, session) + ": " + unanswered);
            }
            return Outcome::pass();
        },
        [](const SessionTally& tally) {
            return std::to_string(tally.played) + " sessions with state changes and output refreshes";
        });
}

// Pointed at, the data lies at the very end of a page with a guard page
// behind it: a plugin that reads past what a record says crashes here.
Outcome checkDataByPointer(CheckContext& context) {
    const Variant pointed{"every event's data pointed at against inside its record",
                          [](ModuleFile& module, const PluginDescription& plugin, const Session& session) {
                              const Session byPointer = withDataByPointer(session);
                              PluginInstance instance(module, plugin);
                              SessionPlayer player(instance, byPointer, blockPlan(session.length, referenceBlock, 0));
                              player.guardPointedData();
                              player.playToEnd();
                              return player.outputs();
                          }};
    return againstReference(context, {pointed}, "alike with every event's data inline and pointed at");
}

Outcome checkZeroFrameBlocks(CheckContext& context) {
    return forEachSession(
        context, SessionKind::WellFormed,
        [&](const PluginDescription& plugin, const Session& session, SessionTally& tally) {
            ++tally.played;
            const std::vector<std::int32_t> blocks = withEmptyBlocks(blockPlan(session.length, 0, session.seed));
            return faultOutcome(plugin, session, playSession(context.module(), plugin, session, blocks).fault);
        },
        [](const SessionTally& tally) {
            return std::to_string(tally.played) + " sessions with blocks of 0 frames, with and without events";
        });
}

Outcome checkPrepare(CheckContext& context) {
    return forEachSession(
        context, SessionKind::WellFormed,
        [&](const PluginDescription& plugin, const Session& played, SessionTally& tally) {
            const Session session = withLongTail(played);
            PluginInstance instance(context.module(), plugin);
            const auto prepareBoth = [&](const std::string& when) {
                context.step(whereIn(plugin, session) + ": prepare through IMpPlugin2 " + when);
                instance.prepare(View::Plugin2);
                context.step(whereIn(plugin, session) + ": prepare through IMpPlugin " + when);
                instance.prepare(View::Plugin);
            };
            prepareBoth("before the first block");
            prepareBoth("again");
            SessionPlayer player(instance, session, blockPlan(session.length, 0, session.seed));
            for (std::size_t block = 0; !player.done(); ++block) {
                if (block % 5 == 4) {
                    prepareBoth("before block " + std::to_string(block));
                }
                player.step();
            }
            prepareBoth("after the last block");
            ++tally.played;
            if (player.firstFault()) {
                return faultOutcome(plugin, session, player.firstFault());
            }
            // prepare while notes sound leaves them to end as they would: none forgotten.
            const OutputNotes tracker = tracked(plugin, session, player.outputs(), session.allNotesOffFrame);
            if (const std::vector<std::string> left = leftSounding(tracker); !left.empty()) {
                return Outcome::fail(whereIn(plugin, session) + ", prepare every fifth block: " + firstAndCount(left) +
                                     ", still on after every key, pedal and bool was let go at frame " +
                                     std::to_string(session.releaseFrame) + ", before any all notes off");
            }
            return Outcome::pass();
        },
        [](const SessionTally& tally) {
            return std::to_string(tally.played) +
                   " sessions, prepare through both views before, between and after blocks, and repeated";
        });
}
