/*
 * Names the verdicts and holds what the checks share: the settings, a receiver for progress steps,
 * and the module, loaded at the first request and kept for later ones.
 */
#include "tools/validate/check.h"

#include "tools/validate/module_under_test.h"

std::string_view verdictName(Verdict verdict) {
    switch (verdict) {
    case Verdict::Pass: return "PASS";
    case Verdict::Fail: return "FAIL";
    case Verdict::Warn: return "WARN";
    case Verdict::Skip: return "SKIP";
    }
    return "?";
}

CheckContext::CheckContext(const ValidationSettings& settings, StepSink steps)
    : validationSettings(settings), stepSink(std::move(steps)) {}

CheckContext::~CheckContext() = default;

ModuleUnderTest& CheckContext::module() {
    if (!loaded) {
        step("loading the module");
        // If loading throws, loaded stays empty and the next call tries again.
        loaded = std::make_unique<ModuleUnderTest>(validationSettings.modulePath);
    }
    return *loaded;
}

void CheckContext::step(std::string_view what) const {
    if (stepSink) {
        stepSink(what);
    }
}
