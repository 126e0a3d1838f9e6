// The description document: what it declares, and whether the factory
// agrees with it.
#include <functional>
#include <set>

#include "host/description.h"
#include "module/identifier_values.h"
#include "module/result_codes.h"
#include "tools/qvvalidate/checks/checks.h"
#include "host/module_file.h"
#include "host/utf16_text.h"
#include "host/plugin_instance.h"
#include "host/plugin_host.h"

namespace {

// Runs `check` on the document as the one reader reads it; a skip when there
// is none to read.
Outcome onDocument(CheckContext& context, const std::function<Outcome(const DescriptionReading&)>& check) {
    // Both skips match cases that checkDocumentPresent fails, so a missing or malformed document
    // is one failure there and not another for each rule here. The document is read anew on each
    // call, and the reading lives only until `check` returns, so nothing may keep a reference to
    // it.
    ModuleFile& module = context.module();
    if (module.document().empty()) {
        return Outcome::skip("no readable description document (see file.document)");
    }
    const DescriptionReading reading = readDescription(module.document());
    if (!reading.faultsOf(DocumentRule::WellFormed).empty()) {
        return Outcome::skip("no readable description document (see file.document)");
    }
    return check(reading);
}

// No faults is a pass. Otherwise the first fault is quoted in full and the rest are only counted:
// three faults read as the first one followed by "(and 2 more)".
Outcome verdictOf(const std::vector<std::string>& faults, std::string passed) {
    if (faults.empty()) {
        return Outcome::pass(std::move(passed));
    }
    std::string text = faults.front();
    if (faults.size() > 1) {
        text += " (and " + std::to_string(faults.size() - 1) + " more)";
    }
    return Outcome::fail(text);
}

// The lambda holds `rule` and `passed` by reference and moves from `passed`. That works because
// onDocument calls it at most once and before returning; a version that stored the lambda or ran
// it twice would need its own copies.
Outcome ruleCheck(CheckContext& context, DocumentRule rule, std::string passed) {
    return onDocument(context, [&](const DescriptionReading& reading) {
        return verdictOf(reading.faultsOf(rule), std::move(passed));
    });
}

// Creates a plugin by id; true when an object came back (released again).
bool creates(ModuleFile& module, const std::u16string& id, std::int32_t subtype) {
    // The host is declared before the object is made and outlives its release. The result code is
    // ignored on purpose of the test: a pointer that stays null means nothing was created,
    // whatever the factory answered.
    PluginHost host;
    void* object = nullptr;
    module.factory().createInstance(id.c_str(), subtype, host.unknown(), &object);
    if (object != nullptr) {
        static_cast<gmpi::IMpUnknown*>(object)->release();
        return true;
    }
    return false;
}

} // namespace

Outcome checkKnownNames(CheckContext& context) {
    return onDocument(context, [](const DescriptionReading& reading) {
        const Outcome outcome = verdictOf(reading.faultsOf(DocumentRule::Names),
                                          "every element and attribute one the format knows, every pin name unique");
        // Only the verdict changes; the fault's text is carried over, and a pass goes through as
        // it is.
        return outcome.verdict == Verdict::Fail ? Outcome::warn(outcome.detail) : outcome;
    });
}

Outcome checkEncoding(CheckContext& context) {
    return onDocument(context, [](const DescriptionReading& reading) {
        return verdictOf(reading.faultsOf(DocumentRule::Encoding), "UTF-8");
    });
}

Outcome checkPluginIdsAndNames(CheckContext& context) {
    // The count comes from the document's own reading and not from module.plugins(), which can be
    // narrowed by --plugin.
    return onDocument(context, [&](const DescriptionReading& reading) {
        return verdictOf(reading.faultsOf(DocumentRule::Plugins),
                         std::to_string(reading.plugins.size()) + " plugin(s), each with an id and a name");
    });
}

Outcome checkPinIdsArePositions(CheckContext& context) {
    return ruleCheck(context, DocumentRule::PinIds, "every pin numbered by its position");
}

Outcome checkDatatypesAndDirections(CheckContext& context) {
    return ruleCheck(context, DocumentRule::Datatypes, "datatypes and directions the format knows");
}

Outcome checkDefaultsInRange(CheckContext& context) {
    return ruleCheck(context, DocumentRule::Defaults, "every default a value of its pin");
}

Outcome checkEnumLists(CheckContext& context) {
    return ruleCheck(context, DocumentRule::EnumLists, "every enum list parses, its values and labels unique");
}

Outcome checkPluginsCreatable(CheckContext& context) {
    ModuleFile& module = context.module();
    if (module.plugins().empty()) {
        return Outcome::skip("no plugins to create: " + module.documentError());
    }
    for (const PluginDescription& plugin : module.plugins()) {
        context.step("creating \"" + plugin.id + "\"");
        PluginHost host;
        gmpi::IMpUnknown* unknown = createPlugin(module, plugin, host);
        void* view = nullptr;
        // Success needs both the result code and a pointer; either one alone counts as no answer.
        const bool answers = unknown->queryInterface(&gmpi::MP_IID_PLUGIN2, &view) == gmpi::MP_OK && view != nullptr;
        // Tests the pointer and not `answers`, so a view handed out with a failing code is still
        // given back.
        if (view != nullptr) {
            static_cast<gmpi::IMpUnknown*>(view)->release();
        }
        // Released before the verdict is looked at, so the early return below leaves no object
        // behind that refers to the local host.
        unknown->release();
        if (!answers) {
            return Outcome::fail("\"" + plugin.id + "\" is created but does not answer IMpPlugin2");
        }
    }
    return Outcome::pass("created " + std::to_string(module.plugins().size()) + " plugin(s) by their ids");
}

Outcome checkFactoryCreatesOnlyDocumented(CheckContext& context) {
    ModuleFile& module = context.module();
    if (module.plugins().empty()) {
        return Outcome::skip("no plugins documented: " + module.documentError());
    }
    std::set<std::string> documented;
    for (const PluginDescription& plugin : module.plugins()) {
        documented.insert(plugin.id);
    }
    // Ids a module might answer by mistake: names, other cases, other subtypes.
    struct Candidate {
        std::string id;
        std::int32_t subtype;
    };
    // The list starts with the empty id, which belongs to no single plugin.
    std::vector<Candidate> candidates{{"", 0}};
    for (const PluginDescription& plugin : module.plugins()) {
        candidates.push_back({plugin.name, 0});
        std::string upper = plugin.id, lower = plugin.id;
        for (char& c : upper) {
            // Plain ASCII arithmetic, free of the locale: 'a' (97) becomes 'A' (65), while digits,
            // punctuation and the bytes of multi-byte UTF-8 characters stay as they are.
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        }
        for (char& c : lower) {
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        }
        candidates.push_back({upper, 0});
        candidates.push_back({lower, 0});
        candidates.push_back({" " + plugin.id, 0});
        // The id itself is right here, so only the subtype can make the factory refuse. Zero is
        // the subtype used for documented plugins and is left out.
        for (const std::int32_t subtype : {1, -1, 2, 0x7FFFFFFF}) {
            candidates.push_back({plugin.id, subtype});
        }
    }
    int tried = 0;
    for (const Candidate& candidate : candidates) {
        // A variant can turn out to be a real id. For a plugin "ABC" the upper-case form is the id
        // itself and is skipped, while "abc", " ABC" and the four other subtypes are tried.
        if (candidate.subtype == 0 && documented.contains(candidate.id)) {
            continue;
        }
        // Counts calls, not distinct ids: two plugins with the same name have it tried twice.
        ++tried;
        context.step("createInstance(\"" + candidate.id + "\", " + std::to_string(candidate.subtype) + ")");
        if (creates(module, utf16Of(candidate.id), candidate.subtype)) {
            return Outcome::fail("createInstance(\"" + candidate.id + "\", subtype " +
                                 std::to_string(candidate.subtype) +
                                 ") created a plugin that the document does not name");
        }
    }
    return Outcome::pass("nothing created for " + std::to_string(tried) + " undocumented ids and subtypes");
}
