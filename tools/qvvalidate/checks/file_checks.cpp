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
#include "host/module_file.h"
#include "host/plugin_instance.h"

namespace {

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

Outcome checkLoadsAndUnloads(CheckContext& context) {
    constexpr int rounds = 100;
    for (int round = 0; round < rounds; ++round) {
        context.step("load " + std::to_string(round + 1) + " of " + std::to_string(rounds));
        ModuleLibrary library(context.settings().modulePath);
        const ModuleLibrary::GetFactory entry = library.entry();
        if (entry == nullptr) {
            return Outcome::fail("load " + std::to_string(round + 1) + ": no MP_GetFactory");
        }
        void* factory = nullptr;
        if (entry(&factory) != gmpi::MP_OK || factory == nullptr) {
            return Outcome::fail("load " + std::to_string(round + 1) + ": MP_GetFactory gave no factory");
        }
        static_cast<gmpi::IMpUnknown*>(factory)->release();
    }
    return Outcome::pass("loaded, asked for the factory and unloaded 100 times");
}

// Hosts scan their module folders at start-up and give each file a moment:
// load, factory and first creation, timed as a host times them.
Outcome checkLoadTime(CheckContext& context) {
    constexpr int rounds = 5;
    constexpr double warnPast = 0.100;    // seconds
    constexpr double stopMeasuringAt = 5; // seconds in all: the median is plain by then
    std::vector<double> times;
    double spent = 0;
    for (int round = 0; round < rounds && spent < stopMeasuringAt; ++round) {
        context.step("timed load " + std::to_string(round + 1) + " of " + std::to_string(rounds));
        const auto start = std::chrono::steady_clock::now();
        {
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
    const BinaryImage image = readBinaryImage(context.settings().modulePath);
    const bool one =
        image.exports.size() == 1 && image.exports.front() == "MP_GetFactory" && image.exportedFunctions == 1;
    if (!one) {
        return Outcome::fail("exports " + std::to_string(image.exportedFunctions) + " (" + joined(image.exports) +
                             "); a module exports MP_GetFactory alone");
    }
    return Outcome::pass("MP_GetFactory alone");
}

// Compiler runtimes are the module's to carry: a user's machine may lack them.
// A Linux file: the C library is every host's; a C++ runtime newer than the
// host's is the classic load failure.
Outcome linuxImports(const BinaryImage& image) {
    static constexpr std::string_view cLibrary[] = {"libc.so.6",       "libm.so.6",  "libdl.so.2",
                                                    "libpthread.so.0", "librt.so.1", "ld-linux-x86-64.so.2"};
    std::vector<std::string> beyond;
    for (const std::string& library : image.imports) {
        if (std::find(std::begin(cLibrary), std::end(cLibrary), library) != std::end(cLibrary)) {
            continue;
        }
        std::string versions;
        for (const auto& [from, version] : image.newestVersions) {
            if (from == library) {
                versions += (versions.empty() ? "" : ", ") + version;
            }
        }
        beyond.push_back(library + (versions.empty() ? "" : " (" + versions + ")"));
    }
    std::string glibc;
    for (const auto& [from, version] : image.newestVersions) {
        if (from == "libc.so.6") {
            glibc = version;
        }
    }
    const std::string cPart = glibc.empty() ? "" : "; the C library from " + glibc + " on";
    if (!beyond.empty()) {
        return Outcome::warn("needs " + joined(beyond) + " beyond the C library" + cPart +
                             ": a host with an older C++ runtime cannot load it (link with -static-libstdc++ "
                             "-static-libgcc)");
    }
    return Outcome::pass("needs the C library alone (" + joined(image.imports) + ")" + cPart);
}

Outcome checkSystemImports(CheckContext& context) {
    const BinaryImage image = readBinaryImage(context.settings().modulePath);
    if (image.format != BinaryImage::Format::Pe) {
        return linuxImports(image);
    }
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
        bool known = name.starts_with("api-ms-win-") || name.starts_with("ext-ms-win-");
        for (std::string_view candidate : system) {
            known = known || name == candidate;
        }
        if (!known) {
            foreign.push_back(dll);
        }
    }
    if (!foreign.empty()) {
        return Outcome::fail("imports " + joined(foreign) +
                             ", which Windows does not ship: link the compiler's runtime statically");
    }
    return Outcome::pass("imports " + joined(image.imports));
}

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
    if (image.debugInformation) {
        std::vector<std::string> debug;
        for (const std::string& section : image.sections) {
            if (section.starts_with(".debug_")) {
                debug.push_back(section);
            }
        }
        return Outcome::warn("carries debug information (" + joined(debug, 4) +
                             "): strip what ships and keep it beside the file");
    }
    return Outcome::pass("no debug information");
}
