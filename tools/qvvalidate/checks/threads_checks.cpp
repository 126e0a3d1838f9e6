// What a host may do at once: the contract lets creation calls overlap, so
// hosts that load patches on several threads create plugins side by side.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "host/host_error.h"
#include "host/module_file.h"
#include "host/plugin_instance.h"
#include "tools/qvvalidate/checks/checks.h"

namespace {

// Together these give at most 8 x 40 = 320 lives of each documented plugin in one run.
constexpr int threadCount = 8;
constexpr int livesPerThread = 40;

} // namespace

// The module is opened and its plugin list read on this thread, before the others start; they then
// share that one module. Each thread creates and releases every plugin in turn.
Outcome checkCreateOnThreads(CheckContext& context) {
    ModuleFile& module = context.module();
    if (module.plugins().empty()) {
        return Outcome::skip("no plugins documented: " + module.documentError());
    }
    context.step(std::to_string(threadCount) + " threads creating and releasing plugins at once");
    std::atomic<int> ready{0};
    std::atomic<bool> failed{false};
    // One slot for each thread, sized up front: no two threads write the same string, so no lock
    // is needed, and the slots are read only after the joins.
    std::vector<std::string> why(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < threadCount) {
                std::this_thread::yield(); // every thread at the factory together
            }
            // A failure on one thread stops the others at their next life, not in the middle of
            // one.
            for (int life = 0; life < livesPerThread && !failed.load(); ++life) {
                for (const PluginDescription& plugin : module.plugins()) {
                    try {
                        // The instance dies at the end of the try block, so creation and release
                        // both overlap with the other threads.
                        PluginInstance instance(module, plugin);
                    } catch (const HostError& error) {
                        why[static_cast<std::size_t>(t)] = error.what();
                        failed = true;
                    }
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // If several threads failed, the one with the lowest index is reported.
    for (const std::string& reason : why) {
        if (!reason.empty()) {
            return Outcome::fail("with " + std::to_string(threadCount) + " threads creating at once: " + reason);
        }
    }
    return Outcome::pass(std::to_string(threadCount) + " threads, " + std::to_string(livesPerThread) +
                         " lives each of every plugin, created and released at once");
}
