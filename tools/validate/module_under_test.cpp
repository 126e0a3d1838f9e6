/*
 * Loads a module, asks its entry point for a factory and reads its description document. Failure
 * to get a factory throws, while a missing or unreadable document is only noted in
 * documentProblem. The UTF-8 to UTF-16 conversion for plugin identifiers is here too.
 */
#include "tools/validate/module_under_test.h"

#include "host/host_error.h"
#include "module/identifier_values.h"
#include "module/result_codes.h"
#include "tools/validate/allocation_watch.h"

// The lead byte gives the number of bytes that follow, each adding six bits: C3 A9 becomes (3 <<
// 6) | 0x29 = 0xE9. Codes from 0x10000 up take two units: 0x1F600 less 0x10000 is 0xF600, giving
// D83D and DE00.
std::u16string utf16(const std::string& text) {
    std::u16string result;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        char32_t code = byte;
        int more = 0;
        if (byte >= 0xF0) {
            code = byte & 0x07;
            more = 3;
        } else if (byte >= 0xE0) {
            code = byte & 0x0F;
            more = 2;
        } else if (byte >= 0xC0) {
            code = byte & 0x1F;
            more = 1;
        }
        ++i;
        for (; more > 0 && i < text.size(); --more, ++i) {
            code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            result.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            result.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            result.push_back(static_cast<char16_t>(code));
        }
    }
    return result;
}

ModuleUnderTest::ModuleUnderTest(const std::string& path) : library(path) {
    allocation_watch::watchModule(library.handle());
    const ModuleLibrary::GetFactory entry = library.entry();
    if (entry == nullptr) {
        throw HostError(path + ": not a module file (no MP_GetFactory)");
    }
    void* unknown = nullptr;
    if (entry(&unknown) != gmpi::MP_OK || unknown == nullptr) {
        throw HostError(path + ": MP_GetFactory gave no factory");
    }
    auto* base = static_cast<gmpi::IMpUnknown*>(unknown);
    void* factory = nullptr;
    if (base->queryInterface(&gmpi::MP_IID_FACTORY2, &factory) == gmpi::MP_OK && factory != nullptr) {
        moduleFactory2 = static_cast<gmpi::IMpFactory2*>(factory);
        // Both pointers name one object and share one reference, so the destructor releases
        // moduleFactory only.
        moduleFactory = moduleFactory2;
    } else if (base->queryInterface(&gmpi::MP_IID_FACTORY, &factory) == gmpi::MP_OK && factory != nullptr) {
        moduleFactory = static_cast<gmpi::IMpFactory*>(factory);
    } else {
        base->release();
        throw HostError(path + ": the factory answers neither factory interface");
    }
    // The interface obtained above has its own reference, so this one can go.
    base->release();
    documentBytes = library.document();
    if (documentBytes.empty()) {
        documentProblem = "the file carries no description document";
        return;
    }
    try {
        descriptions = parseDescription(documentBytes);
    } catch (const HostError& e) {
        documentProblem = e.what();
    }
}

// The factory is released in the body, before the members are destroyed, because its code lies in
// the module that library holds.
ModuleUnderTest::~ModuleUnderTest() {
    if (moduleFactory != nullptr) {
        moduleFactory->release();
    }
}
