/*
 * Plays a session through a BlockEngine and gathers the outputs, the first fault and the first
 * real-time offence. For each block, step lends the engine a Watch, whose hooks prepare and
 * measure the call; unless the block was skipped, check then looks at the allocation watch, the
 * host's records and the output buffer, in that order. Outputs found faulty are counted but not
 * collected. playSession does a whole run on a new plugin instance, and staysAlike repeats such
 * runs to see whether the outputs stay the same.
 */
#include "tools/qvvalidate/sessions/session_player.h"

#include <cstdio>

#include "tools/qvvalidate/child_process.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "tools/qvvalidate/watch/allocation_watch.h"
#include "tools/qvvalidate/sessions/offence_record.h"
#include "tools/qvvalidate/sessions/output_check.h"
#include "tools/qvvalidate/sessions/session_checks.h"

std::string PlayFault::describe() const {
    return "block " + std::to_string(block) + " (from frame " + std::to_string(blockStart) + "): " + what;
}

// The plugin and the session are kept by reference, so both must outlive the player.
SessionPlayer::SessionPlayer(PluginInstance& plugin, const Session& session, std::vector<std::int32_t> blocks,
                             bool honourSleep)
        : plugin(plugin), session(session), blocks(std::move(blocks)),
          engine(plugin, session.events, session.events.size(), honourSleep) {}

namespace {

// A block's records as the host wrote them: where each is, what it held, and
// the bytes it points to. Only this copy is followed, never the list itself,
// so that a plugin that broke a link cannot lead the comparison astray.
struct RecordsCopy {
    std::vector<const HostEvent*> where;
    std::vector<HostEvent> held;
    std::vector<std::vector<std::uint8_t>> pointed;
};

RecordsCopy copyOf(const HostEvent* first) {
    RecordsCopy copy;
    for (const HostEvent* e = first; e != nullptr; e = e->next) {
        copy.where.push_back(e);
        copy.held.push_back(*e);
        const auto* bytes = static_cast<const std::uint8_t*>(e->data);
        // Null data gives an empty copy, and a negative size counts as 0, so that the range never
        // runs backwards.
        copy.pointed.emplace_back(bytes, bytes != nullptr ? bytes + std::max(e->size, 0) : bytes);
    }
    return copy;
}

// Empty when nothing changed, else what did.
std::string changeIn(const RecordsCopy& copy) {
    for (std::size_t i = 0; i < copy.where.size(); ++i) {
        // Comparing the whole record takes in its next link and data pointer too. The bytes are
        // then read through the saved pointer, not the one in the record.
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

// What the player watches around each processBlock: the real-time watch
// armed, the call timed, and the records copied to compare after it.
class SessionPlayer::Watch final : public BlockHooks {
public:
    explicit Watch(SessionPlayer& player) : player(player) {}

    void before(const HostEvent* first) noexcept override {
        // Guarding moves the pointed-at data, so it has to come before the copy, which must show
        // the records as the plugin is given them.
        if (player.guarded) {
            player.guarded->guard(first);
        }
        noteLastEvent(first);
        if (player.records_) {
            copy = copyOf(first);
        }
        // Arming follows the copying, whose vectors allocate and would otherwise be taken for the
        // plugin's calls. The clock starts last and is read first in after(), which keeps this
        // work out of the measured time.
        allocation_watch::arm();
        start = std::chrono::steady_clock::now();
    }
    void after(const HostEvent*) noexcept override {
        const auto end = std::chrono::steady_clock::now();
        allocation_watch::disarm();
        if (player.timing) {
            const double took = std::chrono::duration<double, std::nano>(end - start).count();
            player.processingTime += took;
            // Quarters go by block count, not by frames. Of 10 blocks, 0 to 2 fall in the first
            // quarter, 3 and 4 in the second, 5 to 7 in the third, 8 and 9 in the last.
            player.quarterTime[std::min<std::size_t>(3, player.nextBlock * 4 / player.blocks.size())] += took;
        }
        if (player.records_) {
            change = changeIn(copy);
        }
    }
    std::string change; // what the plugin wrote to the records, if anything

private:
    // For a crash's line: the last event of the block, where it lies.
    void noteLastEvent(const HostEvent* first) noexcept {
        const HostEvent* last = first;
        int count = 0;
        for (const HostEvent* event = first; event != nullptr; event = event->next) {
            last = event;
            ++count;
        }
        if (last == nullptr) {
            setLastEvent({});
            return;
        }
        char text[200];
        int at = std::snprintf(text, sizeof text,
                               "in the block from frame %lld, of %d event(s), the last event sent: type %d on pin %d "
                               "at frame %lld, %d bytes",
                               static_cast<long long>(player.blockStart), count, last->type, last->pinId,
                               static_cast<long long>(player.blockStart + last->timestamp), last->size);
        const auto* bytes = last->data != nullptr ? static_cast<const std::uint8_t*>(last->data) : last->inlineData;
        // snprintf returns the length the full text would have had, so at can lie past the buffer
        // when the text was cut. The limit of 190 stops that case and leaves room for one more
        // byte's three characters and the terminator.
        for (std::int32_t i = 0; i < std::min(last->size, 8) && at > 0 && at < 190; ++i) {
            at += std::snprintf(text + at, sizeof text - static_cast<std::size_t>(at), " %02X", bytes[i]);
        }
        setLastEvent(text);
    }

    SessionPlayer& player;
    RecordsCopy copy;
    std::chrono::steady_clock::time_point start;
};

// Must not be called once done() is true, as it reads blocks[nextBlock]. The block's number goes
// up only at the end, because the Watch and check() use it for the block being played.
void SessionPlayer::step() {
    blockStart = engine.position();
    Watch watch(*this);
    const BlockEngine::Block block = engine.run(blocks[nextBlock], &watch);
    // A skipped block is not checked but still counts, so block numbers in faults match the plan.
    if (!block.skipped) {
        check(block, watch.change);
    }
    ++nextBlock;
}

void SessionPlayer::check(const BlockEngine::Block& block, const std::string& recordsChange) {
    // Only the first offence is kept and recorded; later blocks pass this by. Three offences that
    // begin with a malloc of 64 bytes read "malloc(64) and 2 more calls in processBlock".
    if (!offence && allocation_watch::offences() > 0) {
        const allocation_watch::Offence first = allocation_watch::firstOffence();
        std::string what = std::string(first.function != nullptr ? first.function : "?") + "(" +
                           (first.size > 0 ? std::to_string(first.size) : "") + ")";
        if (allocation_watch::offences() > 1) {
            const std::size_t more = allocation_watch::offences() - 1;
            what += " and " + std::to_string(more) + (more == 1 ? " more call" : " more calls");
        }
        offence = PlayFault{what + " in processBlock", nextBlock, block.start};
        recordOffence(whereIn(plugin.description(), session) + ", " + offence->describe());
    }
    // The count rises with each changed block, but the text is kept only if no fault came before
    // it.
    if (!recordsChange.empty() && faults++ == 0) {
        fault = PlayFault{recordsChange, nextBlock, block.start};
    }
    const OutputBuffer& outputs = engine.outputs();
    if (outputs.dropped() > 0 && !fault) {
        ++faults;
        fault = PlayFault{"more than 16,384 outputs in one block", nextBlock, block.start};
    }
    std::int32_t previous = -1;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const OutputBuffer::Output output = outputs[i];
        const std::string why =
            outputFault(plugin.description(), block.frames, previous, output.timestamp, output.pinId, output.bytes);
        if (!why.empty()) {
            if (faults++ == 0) {
                fault = PlayFault{"output " + std::to_string(i) + ": " + why, nextBlock, block.start};
            }
            continue;
        }
        // Only accepted outputs move this on, so a faulty timestamp does not become the measure
        // for the next output.
        previous = output.timestamp;
        // Timestamps count from the block's start: 12 in a block from frame 700 is stored as 712.
        played.push_back({block.start + output.timestamp, output.pinId, output.bytes});
    }
}

PlayResult playSession(ModuleFile& module, const PluginDescription& description, const Session& session,
                       const std::vector<std::int32_t>& blocks, bool honourSleep) {
    allocation_watch::newFillPattern(); // another run, other bytes in what it never set
    PluginInstance plugin(module, description);
    // The player refers to the plugin, so it is declared after it and destroyed before it. The
    // result holds its own copies of the outputs and the fault.
    SessionPlayer player(plugin, session, blocks, honourSleep);
    player.playToEnd();
    return {player.outputs(), player.firstFault()};
}

bool staysAlike(ModuleFile& module, const PluginDescription& plugin, const Session& session,
                const std::vector<std::int32_t>& blocks, const std::vector<RenderedOutput>& first) {
    // A plugin that repeats itself by chance in half of its runs gets through all eight with a
    // probability of 1 in 256. The first differing run ends the loop, and only outputs are
    // compared, not faults.
    constexpr int moreRuns = 8;
    for (int run = 0; run < moreRuns; ++run) {
        if (playSession(module, plugin, session, blocks).outputs != first) {
            return false;
        }
    }
    return true;
}
