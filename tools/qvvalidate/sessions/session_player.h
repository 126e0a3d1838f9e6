#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/block_engine.h"
#include "host/render.h"
#include "tools/qvvalidate/sessions/guarded_bytes.h"
#include "host/plugin_instance.h"
#include "tools/qvvalidate/sessions/session.h"

// Where something went wrong: the block and what was seen.
struct PlayFault {
    std::string what;
    std::size_t block;
    std::int64_t blockStart;

    std::string describe() const; // "block 12 (from frame 700): what"
};

// Feeds a session to a plugin block by block, as a host does, and checks
// every output as it comes. The real-time watch is armed around every
// processBlock, in every check: its first offence is recorded for
// realtime.processing too. Outputs that no host could take are reported
// once, as the first fault, and kept out of outputs(), so that checks that
// compare streams see only the well-formed part.
class SessionPlayer {
public:
    SessionPlayer(PluginInstance& plugin, const Session& session, std::vector<std::int32_t> blocks,
                  bool honourSleep = false);

    // Skips the blocks without events after the plugin asked to sleep, as a
    // host may: given at construction, as the engine plays so from the start.
    std::size_t skippedBlocks() const { return engine.skippedBlocks(); }
    // Compares the host's records, and the bytes they point to, before and
    // after each processBlock: a change is a fault.
    void watchRecords() { records_ = true; }
    // Moves pointed-at data to the end of a page with a guard page behind it.
    void guardPointedData() { guarded = std::make_unique<GuardedBytes>(); }
    // Times each processBlock; processingNanoseconds() sums them.
    void timeProcessing() { timing = true; }
    double processingNanoseconds() const { return processingTime; }
    // The same, of the blocks of each quarter of the session, in order.
    const std::array<double, 4>& quarterNanoseconds() const { return quarterTime; }

    bool done() const { return nextBlock == blocks.size(); }
    void step();
    void playToEnd() {
        while (!done()) {
            step();
        }
    }

    const std::vector<RenderedOutput>& outputs() const { return played; }
    const std::optional<PlayFault>& firstFault() const { return fault; }
    std::size_t faultCount() const { return faults; }
    // The first real-time offence of the calling thread, with its block.
    const std::optional<PlayFault>& firstOffence() const { return offence; }
    std::size_t blockCount() const { return blocks.size(); }

private:
    class Watch;
    void check(const BlockEngine::Block& block, const std::string& recordsChange);

    PluginInstance& plugin;
    const Session& session;
    std::vector<std::int32_t> blocks;
    BlockEngine engine;
    std::size_t nextBlock = 0;
    std::int64_t blockStart = 0; // of the block being played
    bool records_ = false;
    bool timing = false;
    std::unique_ptr<GuardedBytes> guarded;
    double processingTime = 0;
    std::array<double, 4> quarterTime{};
    std::vector<RenderedOutput> played;
    std::optional<PlayFault> fault;
    std::size_t faults = 0;
    std::optional<PlayFault> offence;
};

// Plays a whole session on a fresh plugin with the given block lengths; the
// heap's fresh blocks are filled with another pattern than the last run's.
struct PlayResult {
    std::vector<RenderedOutput> outputs;
    std::optional<PlayFault> fault;
};
PlayResult playSession(ModuleFile& module, const PluginDescription& plugin, const Session& session,
                       const std::vector<std::int32_t>& blocks, bool honourSleep = false);

// Two runs alike may be chance for a plugin that draws few random numbers:
// before a session is taken as deterministic, more runs alone must all agree.
bool staysAlike(ModuleFile& module, const PluginDescription& plugin, const Session& session,
                const std::vector<std::int32_t>& blocks, const std::vector<RenderedOutput>& first);
