#include "tools/qvvalidate/check_schedule.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr std::string_view creatable = "document.creatable";
constexpr std::string_view realtime = "realtime.processing";

// Wants the machine to itself: a time, or threads that must run side by side.
bool runsAlone(const Check& check) { return check.traits.timed || check.traits.needsThreads; }

// realtime.processing speaks for every block played before it: the first
// offence another check's sessions met fails it, when it met none itself.
class OffenceFold {
public:
    TestResult operator()(TestResult result) {
        if (result.name == realtime) {
            if (result.verdict == Verdict::Pass && !first.empty()) {
                result.verdict = Verdict::Fail;
                result.detail = first;
                result.foundBy = firstBy;
            }
        } else if (first.empty() && !result.offence.empty()) {
            first = result.offence + ", as " + result.name + " played it";
            firstBy = result.name;
        }
        return result;
    }

private:
    std::string first;
    std::string firstBy;
};

// Runs the untimed checks on `jobs` threads, then reports every check in
// order, running the timed ones here as their turn comes. Results known
// beforehand are given.
class Stretch {
public:
    Stretch(std::span<const Check* const> checks, const std::function<TestResult(const Check&)>& run,
            std::vector<std::optional<TestResult>> known)
            : checks(checks), run(run), results(std::move(known)) {}

    // One job runs every check on the calling thread, one after another:
    // nothing else of the program runs beside a check then (a watch of the
    // whole process sees the check alone).
    void start(int jobs) {
        for (int worker = 0; jobs > 1 && worker < jobs; ++worker) {
            workers.emplace_back([this] { work(); });
        }
    }

    void reportInOrder(const std::function<void(const TestResult&)>& report) {
        for (std::size_t i = 0; i < checks.size(); ++i) {
            if ((runsAlone(*checks[i]) || workers.empty()) && !results[i]) {
                for (std::thread& worker : workers) {
                    worker.join(); // the machine to itself
                }
                workers.clear();
                results[i] = run(*checks[i]);
            }
            std::unique_lock<std::mutex> lock(mutex);
            ready.wait(lock, [&] { return results[i].has_value(); });
            const TestResult result = *results[i];
            lock.unlock();
            report(result);
        }
        for (std::thread& worker : workers) {
            worker.join();
        }
    }

private:
    void work() {
        for (;;) {
            const std::size_t i = next++;
            if (i >= checks.size()) {
                return;
            }
            {
                const std::lock_guard<std::mutex> lock(mutex);
                if (results[i] || runsAlone(*checks[i])) {
                    continue;
                }
            }
            TestResult result = run(*checks[i]);
            const std::lock_guard<std::mutex> lock(mutex);
            results[i] = std::move(result);
            ready.notify_all();
        }
    }

    std::span<const Check* const> checks;
    const std::function<TestResult(const Check&)>& run;
    std::vector<std::optional<TestResult>> results;
    std::vector<std::thread> workers;
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable ready;
};

TestResult skippedFor(const Check& check) {
    return {std::string(check.name), Verdict::Skip, "no plugin can be created: see " + std::string(creatable), 0};
}

} // namespace

void runSchedule(std::span<const Check* const> checks, int jobs, const std::function<TestResult(const Check&)>& run,
                 const std::function<void(const TestResult&)>& report) {
    // document.creatable first, wherever it stands: its verdict decides the checks that create plugins.
    std::vector<std::optional<TestResult>> known(checks.size());
    bool creationFailed = false;
    for (std::size_t i = 0; i < checks.size(); ++i) {
        if (checks[i]->name == creatable) {
            known[i] = run(*checks[i]);
            creationFailed = known[i]->verdict == Verdict::Fail;
        }
    }
    const std::function<TestResult(const Check&)> runOrSkip = [&](const Check& check) {
        return creationFailed && check.traits.createsPlugins ? skippedFor(check) : run(check);
    };
    Stretch stretch(checks, runOrSkip, std::move(known));
    stretch.start(jobs);
    OffenceFold fold;
    stretch.reportInOrder([&](const TestResult& result) { report(fold(result)); });
}
