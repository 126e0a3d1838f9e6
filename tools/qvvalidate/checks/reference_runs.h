#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/module_file.h"
#include "host/render.h"
#include "tools/qvvalidate/check.h"
#include "tools/qvvalidate/sessions/session.h"

// The checks that compare each session's run with a reference run of the
// same session, in blocks of 64 on a plugin of its own.

inline constexpr std::int32_t referenceBlock = 64;

// A run of another kind, compared with the reference run.
struct Variant {
    std::string how; // "blocks of 1 against 64"
    std::function<std::vector<RenderedOutput>(ModuleFile&, const PluginDescription&, const Session&)> play;
};

// Each session played the reference way and each variant's way: a
// difference fails, unless more runs show the plugin is not deterministic.
// `alike` says what passed ("alike in blocks of 1, 7, 64 and 4,096").
Outcome againstReference(CheckContext& context, const std::vector<Variant>& variants, const std::string& alike);

// Where two streams first differ, or empty.
std::string firstDifference(const std::vector<RenderedOutput>& expected, const std::vector<RenderedOutput>& seen);
