#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/description.h"
#include "host/module_library.h"
#include "module/factory_interfaces.h"

// A module file as the checks see it: its code, its factory, its document
// and what the document says, read leniently, so that a broken document is
// a check's finding rather than a file that cannot be loaded.
class ModuleUnderTest {
public:
    // Throws HostError when the file cannot be loaded, has no entry point or
    // gives no factory: the checks cannot begin.
    explicit ModuleUnderTest(const std::string& path);
    ~ModuleUnderTest();
    ModuleUnderTest(const ModuleUnderTest&) = delete;
    ModuleUnderTest& operator=(const ModuleUnderTest&) = delete;

    const std::string& path() const { return library.path(); }
    const ModuleLibrary& code() const { return library; }
    gmpi::IMpFactory& factory() const { return *moduleFactory; }
    // Null when the factory does not answer IMpFactory2.
    gmpi::IMpFactory2* factory2() const { return moduleFactory2; }

    const std::vector<std::uint8_t>& document() const { return documentBytes; }
    // Empty, with documentError() saying why, when the document is missing
    // or cannot be read.
    const std::vector<PluginDescription>& plugins() const { return descriptions; }
    const std::string& documentError() const { return documentProblem; }

private:
    ModuleLibrary library;
    gmpi::IMpFactory* moduleFactory = nullptr;
    gmpi::IMpFactory2* moduleFactory2 = nullptr;
    std::vector<std::uint8_t> documentBytes;
    std::vector<PluginDescription> descriptions;
    std::string documentProblem;
};

// The UTF-16 form of an identifier (the document's ids are ASCII or UTF-8).
std::u16string utf16(const std::string& text);
