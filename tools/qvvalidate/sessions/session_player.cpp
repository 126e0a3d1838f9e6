/*
 * Plays a session through a plugin block by block, keeping the outputs that pass the check and the
 * first fault. A step turns the block's events into host records, calls processBlock, then reads
 * the host's sleep flag and output buffer. The block index, event index and start frame move on
 * together, so blocks run once each and in order. Watches cover only the steps taken after they
 * are switched on. playSession makes one whole run on a new instance, and staysAlike repeats such
 * runs.
 */
#include "tools/qvvalidate/sessions/session_player.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "tools/qvvalidate/watch/allocation_watch.h"
#include "tools/qvvalidate/sessions/output_check.h"

std::string PlayFault::describe() const {
    return "block " + std::to_string(block) + " (from frame " + std::to_string(blockStart) + "): " + what;
}

SessionPlayer::SessionPlayer(PluginInstance& plugin, const Session& session, std::vector<std::int32_t> blocks)
        : plugin(plugin), session(session), blocks(std::move(blocks)) {
    // No block can hold more records than the session has events, so this is room for the largest
    // list.
    records.reserve(session.events.size());
}

// Relies on events in frame order, as it stops at the first one past the block. A block of 64 from
// frame 700 takes frames 700 to 763, and an event at 710 is recorded at offset 10. The next call
// with the same list clears these records.
const HostEvent* blockRecords(const Session& session, std::size_t& next, std::int64_t blockStart, std::int32_t length,
                              EventList& records) {
    records.clear();
    // A block of 0 frames takes the events at its frame, as a host may send them.
    const std::int64_t end = blockStart + std::max<std::int32_t>(length, 1);
    for (; next < session.events.size() && session.events[next].frame < end; ++next) {
        const SessionEvent& source = session.events[next];
        records.record(static_cast<std::int32_t>(source.frame - blockStart), source.type, source.pinId, source.size,
                       source.bytes, source.byPointer);
    }
    return records.first();
}

namespace {

// A block's records as the host wrote them: where each is, what it held, and
// the bytes it points to. Only this copy is followed, never the list itself,
// so that a plugin that broke a link cannot lead the comparison astray.
struct RecordsCopy {
    std::vector<const HostEvent*> where;
    std::vector<HostEvent> held;
    std::vector<std::vector<std::uint8_t>> pointed;
};

// Must run before processBlock, while the links are still the host's own.
RecordsCopy copyOf(const HostEvent* first) {
    RecordsCopy copy;
    for (const HostEvent* e = first; e != nullptr; e = e->next) {
        copy.where.push_back(e);
        copy.held.push_back(*e);
        const auto* bytes = static_cast<const std::uint8_t*>(e->data);
        // A negative size, as a malformed event may have, copies no bytes.
        copy.pointed.emplace_back(bytes, bytes != nullptr ? bytes + std::max(e->size, 0) : bytes);
    }
    return copy;
}

// Empty when nothing changed, else what did.
std::string changeIn(const RecordsCopy& copy) {
    for (std::size_t i = 0; i < copy.where.size(); ++i) {
        // The whole record is compared, links and data pointer included, so a relinked list counts
        // as a change.
        if (std::memcmp(copy.where[i], &copy.held[i], sizeof(HostEvent)) != 0) {
            return "the plugin wrote to the host's event record " + std::to_string(i);
        }
        const auto* bytes = static_cast<const std::uint8_t*>(copy.held[i].data);
        if (bytes != nullptr && !std::equal(copy.pointed[i].begin(), copy.pointed[i].end(), bytes)) {
            return "the plugin wrote to the bytes the host's event record " + std::to_string(i) + " points to";
        }
    }
    return {};
}

} // namespace

void SessionPlayer::step() {
    const std::int32_t length = blocks[nextBlock];
    const HostEvent* first = blockRecords(session, nextEvent, blockStart, length, records);
    // A sleeping plugin stays asleep over further blocks until one has an event. Time still moves
    // on, so later outputs keep their absolute frames.
    if (sleeping && asleep && first == nullptr) {
        ++skipped;
        blockStart += length;
        ++nextBlock;
        return;
    }
    // Copied outside the armed scope below, so the copy's own allocations are not laid to the
    // plugin.
    const RecordsCopy before = records_ ? copyOf(first) : RecordsCopy{};
    if (realtime) {
        allocation_watch::Armed armed;
        plugin.processBlock(length, first);
    } else if (timing) {
        const auto start = std::chrono::steady_clock::now();
        plugin.processBlock(length, first);
        processingTime += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    } else {
        plugin.processBlock(length, first);
    }
    // Kept apart from the faults: an offence does not raise their count. Three offences, the first
    // with size 64, read as the function's name, "(64) and 2 more calls in processBlock".
    if (realtime && !offence && allocation_watch::offences() > 0) {
        const allocation_watch::Offence first = allocation_watch::firstOffence();
        std::string what = std::string(first.function != nullptr ? first.function : "?") + "(" +
                           (first.size > 0 ? std::to_string(first.size) : "") + ")";
        if (allocation_watch::offences() > 1) {
            const std::size_t more = allocation_watch::offences() - 1;
            what += " and " + std::to_string(more) + (more == 1 ? " more call" : " more calls");
        }
        offence = PlayFault{what + " in processBlock", nextBlock, blockStart};
    }
    if (records_) {
        // The count goes up for each block with a change, but only the very first fault is kept.
        if (const std::string change = changeIn(before); !change.empty() && faults++ == 0) {
            fault = PlayFault{change, nextBlock, blockStart};
        }
    }
    asleep = plugin.host().sleepRequested;
    const OutputBuffer& outputs = plugin.host().outputs;
    if (outputs.dropped() > 0 && !fault) {
        ++faults;
        fault = PlayFault{"more than 16,384 outputs in one block", nextBlock, blockStart};
    }
    std::int32_t previous = -1;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const OutputBuffer::Output output = outputs[i];
        const std::string why =
            outputFault(plugin.description(), length, previous, output.timestamp, output.pinId, output.bytes);
        if (!why.empty()) {
            if (faults++ == 0) {
                fault = PlayFault{"output " + std::to_string(i) + ": " + why, nextBlock, blockStart};
            }
            // A faulty output leaves the previous timestamp alone. After a good one at 10 and a
            // faulty one at 900, the next is judged against 10.
            continue;
        }
        previous = output.timestamp;
        // Offset 12 in a block from frame 700 becomes frame 712, so streams played with different
        // block lengths can be compared.
        played.push_back({blockStart + output.timestamp, output.pinId, output.bytes});
    }
    blockStart += length;
    ++nextBlock;
}

PlayResult playSession(ModuleFile& module, const PluginDescription& description, const Session& session,
                       const std::vector<std::int32_t>& blocks, bool honourSleep) {
    // Comes before the plugin is made, so that its construction already gets the new pattern.
    allocation_watch::newFillPattern(); // another run, other bytes in what it never set
    PluginInstance plugin(module, description);
    SessionPlayer player(plugin, session, blocks);
    if (honourSleep) {
        player.honourSleep();
    }
    player.playToEnd();
    return {player.outputs(), player.firstFault()};
}

// With the first run, nine must agree. Only outputs are compared, not faults, and these runs do
// not honour sleep.
bool staysAlike(ModuleFile& module, const PluginDescription& plugin, const Session& session,
                const std::vector<std::int32_t>& blocks, const std::vector<RenderedOutput>& first) {
    constexpr int moreRuns = 8;
    for (int run = 0; run < moreRuns; ++run) {
        if (playSession(module, plugin, session, blocks).outputs != first) {
            return false;
        }
    }
    return true;
}
