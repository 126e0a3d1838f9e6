// The file: loading and its time, its export and import tables, its document.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "tools/common/lower_case.h"
#include "host/description.h"
#include "host/module_library.h"
#include "module/result_codes.h"
#include "host/binary_image.h"
#include "tools/qvvalidate/checks/checks.h"
#include "tools/qvvalidate/checks/heap_in_use.h"
#include "tools/qvvalidate/checks/runtime_baseline.h"
#include "host/module_file.h"
#include "host/plugin_instance.h"

namespace {

// Lists at most `most` items and counts the rest: ten items with the default give eight names and
// ", and 2 more". An empty list gives an empty text.
std::string joined(const std::vector<std::string>& items, std::size_t most = 8) {
    std::string text;
    for (std::size_t i = 0; i < items.size() && i < most; ++i) {
        text += (i == 0 ? "" : ", ") + items[i];
    }
    if (items.size() > most) {
        text += ", and " + std::to_string(items.size() - most) + " more";
    }
    return text;
}

} // namespace

// A host that rescans its modules loads each many times. Memory a module
// leaves behind at each unload grows the host with every scan: the heap is
// measured after the first loads have settled it and again at the end.
Outcome checkLoadsAndUnloads(CheckContext& context) {
    constexpr int rounds = 100;
    // Must stay below `rounds`: the growth is divided by their difference, here 90 loads.
    constexpr int settling = 10;
    constexpr std::int64_t allowedPerLoad = 256; // bytes: the host's own bookkeeping wobbles
    // Minus one stands for "not measured", the same sign a failed heap reading is taken to have
    // further down.
    std::int64_t settled = -1;
    for (int round = 0; round < rounds; ++round) {
        // Read at the top of the eleventh round, before its load. Both measurements are therefore
        // taken with no library of this loop open, so they compare like with like.
        if (round == settling) {
            settled = heapInUse();
        }
        context.step("load " + std::to_string(round + 1) + " of " + std::to_string(rounds));
        // Lives for one round, so the end of the loop body closes the load, on the failing returns
        // as well.
        ModuleLibrary library(context.settings().modulePath);
        const ModuleLibrary::GetFactory entry = library.entry();
        if (entry == nullptr) {
            return Outcome::fail("load " + std::to_string(round + 1) + ": no MP_GetFactory");
        }
        void* factory = nullptr;
        if (entry(&factory) != gmpi::MP_OK || factory == nullptr) {
            return Outcome::fail("load " + std::to_string(round + 1) + ": MP_GetFactory gave no factory");
        }
        // The factory's code lies in the library, so it has to be released while `library` still
        // exists.
        static_cast<gmpi::IMpUnknown*>(factory)->release();
    }
    const std::int64_t now = heapInUse();
    if (settled < 0 || now < 0) {
        return Outcome::pass("loaded, asked for the factory and unloaded 100 times (the heap cannot be measured here)");
    }
    // Whole division drops the remainder: growth of 23,129 bytes over 90 loads counts as 256 and
    // passes, 23,130 counts as 257 and fails. A heap that shrank gives a negative figure and
    // passes.
    const std::int64_t perLoad = (now - settled) / (rounds - settling);
    if (perLoad > allowedPerLoad) {
        return Outcome::fail("the heap grew by " + std::to_string(now - settled) + " bytes over the last " +
                             std::to_string(rounds - settling) + " of 100 loads and unloads, " +
                             std::to_string(perLoad) +
                             " a load: the module leaves memory behind at each unload (a C++ runtime linked in "
                             "leaves its exception pool)");
    }
    return Outcome::pass("loaded, asked for the factory and unloaded 100 times, the heap flat");
}

// Hosts scan their module folders at start-up and give each file a moment:
// load, factory and first creation, timed as a host times them.
Outcome checkLoadTime(CheckContext& context) {
    constexpr int rounds = 5;
    constexpr double warnPast = 0.100;    // seconds
    constexpr double stopMeasuringAt = 5; // seconds in all: the median is plain by then
    std::vector<double> times;
    double spent = 0;
    // The time spent is tested before a round starts, not during it. With loads of 3 s, two rounds
    // run and the loop stops at 6 s.
    for (int round = 0; round < rounds && spent < stopMeasuringAt; ++round) {
        context.step("timed load " + std::to_string(round + 1) + " of " + std::to_string(rounds));
        const auto start = std::chrono::steady_clock::now();
        {
            // The inner block ends before the clock is read, so destroying the instance and the
            // module counts towards the time. The instance is declared second and so goes first,
            // while its module is still there.
            const std::unique_ptr<ModuleFile> module =
                openModule(context.settings().modulePath, context.settings().plugin);
            if (module->plugins().empty()) {
                return Outcome::skip("no plugins documented: " + module->documentError());
            }
            PluginInstance first(*module, module->plugins().front());
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        times.push_back(took.count());
        spent += took.count();
    }
    std::sort(times.begin(), times.end());
    // The list is never empty, since the first round runs with nothing spent yet. With an even
    // count this picks the slower of the two middle times: of two loads, the slower one.
    const double median = times[times.size() / 2];
    char text[160];
    std::snprintf(text, sizeof text, "load, factory, first creation and unload: %.1f ms (median of %zu)", median * 1000,
                  times.size());
    if (median > warnPast) {
        return Outcome::warn(std::string(text) + ", past the 100 ms a host scanning its modules allows one");
    }
    return Outcome::pass(text);
}

Outcome checkSingleExport(CheckContext& context) {
    // Reads the file's tables and calls nothing in the module.
    const BinaryImage image = readBinaryImage(context.settings().modulePath);
    // The number of functions is compared as well as the names, because a PE file can export a
    // function by ordinal alone, without a name. The size test comes first and guards front()
    // against an empty list.
    const bool one =
        image.exports.size() == 1 && image.exports.front() == "MP_GetFactory" && image.exportedFunctions == 1;
    if (!one) {
        return Outcome::fail("exports " + std::to_string(image.exportedFunctions) + " (" + joined(image.exports) +
                             "); a module exports MP_GetFactory alone");
    }
    return Outcome::pass("MP_GetFactory alone");
}

// Compiler runtimes are the module's to carry: a user's machine may lack them.
// A Linux file: the C library is every host's, and the C++ runtime
// (libstdc++, libgcc_s) every desktop's; what matters is that none of them is
// needed newer than the host's machine has, judged against a baseline.
// Linking the runtime in would leak its exception pool at every unload.
Outcome linuxImports(const BinaryImage& image, const RuntimeBaseline& baseline) {
    // Compared exactly, version suffix included, so "libstdc++.so.5" would count as a foreign
    // library.
    static constexpr std::string_view runtimes[] = {"libc.so.6",       "libm.so.6",    "libdl.so.2",
                                                    "libpthread.so.0", "librt.so.1",   "ld-linux-x86-64.so.2",
                                                    "libstdc++.so.6",  "libgcc_s.so.1"};
    std::vector<std::string> others;
    for (const std::string& library : image.imports) {
        if (std::find(std::begin(runtimes), std::end(runtimes), library) == std::end(runtimes)) {
            others.push_back(library);
        }
    }
    std::vector<std::string> needs; // "libstdc++.so.6 (GLIBCXX_3.4.29, CXXABI_1.3.9)"
    std::vector<std::string> newer;
    // Goes over all imports, the foreign ones too, so that `needs` shows the full picture in each
    // message.
    for (const std::string& library : image.imports) {
        std::string versions;
        // One library can have several entries, one for each family of version names, and each is
        // held against the baseline by itself.
        for (const auto& [from, version] : image.newestVersions) {
            if (from == library) {
                versions += (versions.empty() ? "" : ", ") + version;
                if (baseline.exceededBy(version)) {
                    newer.push_back(version + " of " + library);
                }
            }
        }
        needs.push_back(library + (versions.empty() ? "" : " (" + versions + ")"));
    }
    const std::string stated = "the baseline, " + baseline.describe() + " (--baseline changes it)";
    // Foreign libraries are reported first and end the check, so versions past the baseline show
    // up only once no foreign library is left.
    if (!others.empty()) {
        return Outcome::warn("needs " + joined(needs, 12) + ": " + joined(others) +
                             " beyond the C and C++ runtimes, which a host's machine may not have: link " +
                             (others.size() > 1 ? "them" : "it") + " in");
    }
    if (!newer.empty()) {
        return Outcome::warn("needs " + joined(newer) + ", newer than " + stated +
                             ": a host's machine with those runtimes cannot load it");
    }
    return Outcome::pass("needs " + joined(needs) + ", within " + stated);
}

// Whatever is not a PE file is judged by the Linux rules. The two sides differ in weight: a
// foreign library is a failure for a PE file but a warning for the other.
Outcome checkSystemImports(CheckContext& context) {
    const BinaryImage image = readBinaryImage(context.settings().modulePath);
    if (image.format != BinaryImage::Format::Pe) {
        const std::string& baseline = context.settings().baseline;
        // An empty setting selects the standard baseline; otherwise the text given is parsed.
        return linuxImports(image, baseline.empty() ? RuntimeBaseline::standard() : RuntimeBaseline::parse(baseline));
    }
    // Entries must be written in lower case, because each import is lowered before the comparison:
    // "KERNEL32.dll" matches "kernel32.dll".
    static constexpr std::string_view system[] = {
        "kernel32.dll",      "user32.dll",   "advapi32.dll", "ntdll.dll",    "msvcrt.dll",   "ucrtbase.dll",
        "ws2_32.dll",        "ole32.dll",    "oleaut32.dll", "shell32.dll",  "gdi32.dll",    "bcrypt.dll",
        "winmm.dll",         "version.dll",  "shlwapi.dll",  "comdlg32.dll", "comctl32.dll", "dbghelp.dll",
        "psapi.dll",         "rpcrt4.dll",   "secur32.dll",  "crypt32.dll",  "setupapi.dll", "imm32.dll",
        "uxtheme.dll",       "dwmapi.dll",   "d2d1.dll",     "dwrite.dll",   "d3d11.dll",    "dxgi.dll",
        "windowscodecs.dll", "opengl32.dll", "powrprof.dll", "iphlpapi.dll"};
    std::vector<std::string> foreign;
    for (const std::string& dll : image.imports) {
        const std::string name = lowerCase(dll);
        // API set names are matched by prefix, as Windows has many of them and their endings carry
        // version numbers.
        bool known = name.starts_with("api-ms-win-") || name.starts_with("ext-ms-win-");
        for (std::string_view candidate : system) {
            known = known || name == candidate;
        }
        if (!known) {
            // Keeps the file's own spelling for the message, not the lowered one.
            foreign.push_back(dll);
        }
    }
    if (!foreign.empty()) {
        return Outcome::fail("imports " + joined(foreign) +
                             ", which Windows does not ship: link the compiler's runtime statically");
    }
    return Outcome::pass("imports " + joined(image.imports));
}

// Fails at the first of three stages: no document, malformed XML, no plugin in it. The order
// matters, as a list of plugins means little until the XML is known to parse.
Outcome checkDocumentPresent(CheckContext& context) {
    ModuleFile& module = context.module();
    if (module.document().empty()) {
        return Outcome::fail("the file carries no description document (resource GMPXML 1, or section .gmpxml)");
    }
    const DescriptionReading reading = readDescription(module.document());
    if (const auto faults = reading.faultsOf(DocumentRule::WellFormed); !faults.empty()) {
        return Outcome::fail("the description document is not well-formed XML: " + faults.front());
    }
    if (reading.plugins.empty()) {
        return Outcome::fail("the description document has no PluginList with a Plugin");
    }
    return Outcome::pass(std::to_string(module.document().size()) + " bytes, well-formed; the format gives no run-time "
                                                                    "copy to compare");
}

Outcome checkDebugInformation(CheckContext& context) {
    const BinaryImage image = readBinaryImage(context.settings().modulePath);
    // This flag alone decides the verdict; the section names below are gathered just for the
    // message.
    if (image.debugInformation) {
        std::vector<std::string> debug;
        for (const std::string& section : image.sections) {
            if (section.starts_with(".debug_")) {
                debug.push_back(section);
            }
        }
        // Names at most four sections: with six, the text ends in ", and 2 more".
        return Outcome::warn("carries debug information (" + joined(debug, 4) +
                             "): strip what ships and keep it beside the file");
    }
    return Outcome::pass("no debug information");
}
