#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class ModuleFile;

enum class Verdict { Pass, Fail, Warn, Skip };

std::string_view verdictName(Verdict verdict); // "PASS", "FAIL", "WARN", "SKIP"

struct Outcome {
    Verdict verdict = Verdict::Pass;
    std::string detail; // what was seen; for a pass, what was covered

    static Outcome pass(std::string detail = {}) { return {Verdict::Pass, std::move(detail)}; }
    static Outcome fail(std::string detail) { return {Verdict::Fail, std::move(detail)}; }
    static Outcome warn(std::string detail) { return {Verdict::Warn, std::move(detail)}; }
    static Outcome skip(std::string detail) { return {Verdict::Skip, std::move(detail)}; }
};

// Thrown by a check that found its fault deep inside a helper.
struct CheckFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ValidationSettings {
    // The file, by the absolute path it had before any of its code ran: a
    // module that changes the working directory as it loads cannot lose it.
    std::string modulePath;
    // The path as the user gave it, for every line the report prints; empty: modulePath.
    std::string shownPath;
    std::uint64_t seed = 0;
    int sessions = 16;
    std::string plugin; // the one plugin checked; empty: every documented one
    // The runtimes a Linux file may need (RuntimeBaseline::parse); empty: the standard ones.
    std::string baseline;
    // The block lengths processing.block-sizes plays, in frames.
    std::vector<std::int32_t> blockSizes = {8192, 16384};
    // Seconds of audio at 48 kHz that notes.soak plays on one instance; 0: no soak.
    int soakSeconds = 0;
};

// What a check is given: the settings, the module (loaded on first use),
// and a way to say what it is about to do, so that a crash names the call.
class CheckContext {
public:
    using StepSink = std::function<void(std::string_view)>;

    CheckContext(const ValidationSettings& settings, StepSink steps);
    ~CheckContext();

    const ValidationSettings& settings() const { return validationSettings; }
    // Throws HostError when the file cannot be loaded at all.
    ModuleFile& module();
    void step(std::string_view what) const;

private:
    const ValidationSettings& validationSettings;
    StepSink stepSink;
    std::unique_ptr<ModuleFile> loaded;
};

// The module as the checks take it: leniently, so that a broken document is
// a check's finding rather than a file that cannot be loaded, and watched
// from before its entry point runs. Throws HostError when it cannot be
// loaded at all, or does not document `plugin` (when it is given).
std::unique_ptr<ModuleFile> openModule(const std::string& path, const std::string& plugin = {});

// What a check does, as the schedule needs to know it: said by its row of
// the table, never guessed from its name.
struct CheckTraits {
    bool timed = false;          // its verdict is a time: it runs with the machine to itself
    bool createsPlugins = false; // a failed document.creatable leaves nothing for it to say
    bool needsThreads = false;   // its threads must run side by side: it too runs alone
};

struct Check {
    std::string_view name;    // family.what, as --include and --exclude see it
    std::string_view summary; // one line for --list
    CheckTraits traits;
    Outcome (*run)(CheckContext&);
};

// Every check, in the order they run: file, document, factory, interfaces,
// lifecycle, processing, calls, notes, blocks, instances, threads, realtime,
// cost.
std::span<const Check> allChecks();
