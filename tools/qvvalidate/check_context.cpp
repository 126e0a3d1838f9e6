/*
 * Turns verdicts into report words and gives a check its module, opened on first request and kept
 * for the context's life.
 */
#include "tools/qvvalidate/check.h"
#include "tools/qvvalidate/child_process.h"

#include "host/module_file.h"
#include "tools/qvvalidate/watch/allocation_watch.h"

std::string_view verdictName(Verdict verdict) {
    switch (verdict) {
    case Verdict::Pass: return "PASS";
    case Verdict::Fail: return "FAIL";
    case Verdict::Warn: return "WARN";
    case Verdict::Skip: return "SKIP";
    }
    return "?";
}

// The settings are held by reference, so they must outlive the context.
CheckContext::CheckContext(const ValidationSettings& settings, StepSink steps)
        : validationSettings(settings), stepSink(std::move(steps)) {}

// Defaulted here because unique_ptr needs the complete ModuleFile to delete it, and the header
// only declares that class.
CheckContext::~CheckContext() = default;

ModuleFile& CheckContext::module() {
    if (!loaded) {
        step("loading the module");
        // If openModule throws, loaded stays empty and the next call tries again.
        loaded = openModule(validationSettings.modulePath, validationSettings.plugin);
    }
    return *loaded;
}

void CheckContext::step(std::string_view what) const {
    setLastEvent({}); // a new step: what an earlier one sent says nothing of it
    if (stepSink) {
        stepSink(what);
    }
}

std::unique_ptr<ModuleFile> openModule(const std::string& path, const std::string& plugin) {
    ModuleLoading loading;
    loading.lenientDocument = true;
    loading.onlyPlugin = plugin;
    // Must be set before the ModuleFile below is constructed from these settings.
    loading.loaded = [](const ModuleLibrary& code) { allocation_watch::watchModule(code.handle()); };
    return std::make_unique<ModuleFile>(path, loading);
}
