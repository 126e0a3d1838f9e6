/*
 * Tests the loading of module files and the creation of plugins from them. Strict loading turns a
 * bad file into a HostError whose message starts with the path. Lenient loading forgives a missing
 * or malformed document, keeps the file open and reports the reason, but still needs an entry
 * point. Most checks of messages go through one helper, which gives back the error as text so that
 * it can be compared.
 */
#include "host/module_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/read_file.h"
#include "tests/support/module_headers.h"
#include "tests/support/test_directory.h"

#include "host/host_error.h"
#include "host/plugin_instance.h"

namespace {

// The message a bad module file gives, or "" if it loads.
std::string loadError(const std::string& path, const ModuleLoading& loading = {}) {
    try {
        // The module is released again before the helper returns; only the outcome of loading
        // matters here.
        ModuleFile module(path, loading);
        return "";
    } catch (const HostError& error) {
        // Only HostError becomes text. Another exception passes through and fails the calling
        // test.
        return error.what();
    }
}

struct BadFileCase {
    const char* name;
    std::string path;
    // Only the beginning of what follows the path and ": "; the real message may go on.
    std::string message;
};

class BadModuleFileTest : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(BadModuleFileTest, GivesOneClearError) {
    // rfind with position 0 can match only at the start, so this asks whether the message begins
    // with the expected text.
    EXPECT_EQ(loadError(GetParam().path).rfind(GetParam().path + ": " + GetParam().message, 0), 0u)
        << loadError(GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadModuleFileTest,
    ::testing::Values(BadFileCase{"Missing", "no/such/Module.qvp", "no such file"},
                      BadFileCase{"TextFile", NOT_A_MODULE_PATH, "not a module file"},
                      BadFileCase{"NoEntryPoint", NO_ENTRY_MODULE_PATH, "not a module file (no MP_GetFactory)"},
                      BadFileCase{"NoDocument", NO_DOCUMENT_MODULE_PATH, "carries no description document"},
                      BadFileCase{"MalformedDocument", MALFORMED_MODULE_PATH, "malformed description document"}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder, and a module of the other system, are named for what they are.
TEST(ForeignModuleFileTest, FolderOrOtherSystemsModuleIsNamed) {
    const std::filesystem::path directory = freshTestDirectory("foreign");
    // Here the whole message is compared, so nothing may follow it.
    EXPECT_EQ(loadError(directory.string()), directory.string() + ": is a folder, not a module file");
#if defined(_WIN32)
    const std::string expected = "a Linux module (ELF)";
#else
    const std::string expected = "a Windows DLL";
#endif
    const std::string path = (directory / "Other.qvp").string();
    // The temporary stream closes at the end of the statement, which the load on the next line
    // relies on.
    std::ofstream(path, std::ios::binary) << otherSystemsModule();
    EXPECT_EQ(loadError(path), path + ": not a module file (" + expected + ")");
    std::filesystem::remove_all(directory);
}

#if defined(_WIN32)
// The loader's "module not found" is about a DLL the file needs: named.
TEST(ForeignModuleFileTest, MissingDllTheFileNeedsIsNamed) {
    // The path macro is a string literal and joins with the text after it at compile time.
    EXPECT_EQ(loadError(NEEDS_MISSING_MODULE_PATH),
              NEEDS_MISSING_MODULE_PATH ": not a module file (it needs qv_needed.dll, which is not to be found)");
}
#endif

TEST(ModuleFileTest, OnePluginOfTheDocumentCanBePicked) {
    ModuleLoading loading;
    // The filter compares with the plugin's id, not with its shorter name "Arpeggiator". An id
    // that the document lacks makes the load itself fail.
    loading.onlyPlugin = "QV Arpeggiator";
    EXPECT_EQ(ModuleFile(ARPEGGIATOR_MODULE_PATH, loading).plugins().size(), 1u);
    loading.onlyPlugin = "QV Nothing";
    EXPECT_EQ(loadError(ARPEGGIATOR_MODULE_PATH, loading),
              ARPEGGIATOR_MODULE_PATH ": documents no plugin \"QV Nothing\"");
}

// A host that reports what is wrong with a module keeps the file and says
// why it has no plugins.
struct LenientCase {
    const char* name;
    std::string path;
    // Empty means that the document is good and that plugins must be there.
    std::string documentError; // how it begins
};

class LenientModuleFileTest : public ::testing::TestWithParam<LenientCase> {};

TEST_P(LenientModuleFileTest, KeepsTheFileAndSaysWhyItHasNoPlugins) {
    ModuleLoading loading;
    loading.lenientDocument = true;
    int loadedCalls = 0;
    // The callback runs during construction, so it may capture the local counter by reference. It
    // must come exactly once, also for a file whose document turns out to be bad.
    loading.loaded = [&](const ModuleLibrary& code) {
        ++loadedCalls;
        EXPECT_EQ(code.path(), GetParam().path);
    };
    ModuleFile module(GetParam().path, loading);
    EXPECT_EQ(loadedCalls, 1);
    // The factory is there in all three cases, since it comes from the code and not from the
    // document.
    EXPECT_NE(module.factory2(), nullptr);
    if (GetParam().documentError.empty()) {
        EXPECT_EQ(module.documentError(), "");
        EXPECT_FALSE(module.plugins().empty());
    } else {
        EXPECT_TRUE(module.plugins().empty());
        EXPECT_EQ(module.documentError().rfind(GetParam().documentError, 0), 0u) << module.documentError();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, LenientModuleFileTest,
    ::testing::Values(LenientCase{"Good", ARPEGGIATOR_MODULE_PATH, ""},
                      LenientCase{"NoDocument", NO_DOCUMENT_MODULE_PATH, "the file carries no description document"},
                      LenientCase{"MalformedDocument", MALFORMED_MODULE_PATH, "malformed description document"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModuleFileTest, LenientLoadingStillRefusesAFileWithoutAnEntryPoint) {
    ModuleLoading loading;
    // Leniency covers the document only: without MP_GetFactory there is no factory to keep.
    loading.lenientDocument = true;
    EXPECT_THROW(ModuleFile(NO_ENTRY_MODULE_PATH, loading), HostError);
}

TEST(ModuleFileTest, ReadsTheDocumentFromTheModuleFile) {
    ModuleFile module(ARPEGGIATOR_MODULE_PATH);
    // Compared byte for byte with the document file.
    EXPECT_EQ(module.document(), readFile(QV_DESCRIPTION_DOCUMENT));
    ASSERT_EQ(module.plugins().size(), 1u);
    EXPECT_EQ(module.plugin("QV Arpeggiator").pins.size(), 6u);
}

// As a user types it in the module's folder: a name without a folder.
TEST(ModuleFileTest, LoadsByItsBareNameFromTheCurrentFolder) {
    // On Linux dlopen looks up a name without a slash in the library search path, not in the
    // current folder, so a bare name needs its own test.
    const std::filesystem::path module = ARPEGGIATOR_MODULE_PATH;
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(module.parent_path());
    const std::string error = loadError(module.filename().string());
    // The current folder belongs to the whole process, so it is put back before the check, and
    // later tests find their relative paths unchanged.
    std::filesystem::current_path(before);
    EXPECT_EQ(error, "");
}

TEST(ModuleFileTest, UnknownPluginIsAnError) {
    ModuleFile module(ARPEGGIATOR_MODULE_PATH);
    try {
        // The module loads well; only creating the plugin fails.
        PluginInstance plugin(module, "QV Arpeggiator 2");
        FAIL() << "created a plugin the module does not offer";
    } catch (const HostError& error) {
        EXPECT_NE(std::string(error.what()).find("offers no plugin \"QV Arpeggiator 2\""), std::string::npos);
    }
}

TEST(ModuleFileTest, CreatesAndReleasesThePlugin) {
    ModuleFile module(ARPEGGIATOR_MODULE_PATH);
    {
        PluginInstance plugin(module, "QV Arpeggiator");
        EXPECT_EQ(plugin.description().name, "Arpeggiator");
        // A null event list stands for a block without events, after which the idle plugin asks to
        // sleep.
        plugin.processBlock(64, nullptr);
        EXPECT_TRUE(plugin.sleepRequested());
    }
    // The inner scope has released the first plugin, and the same loaded module must be able to
    // create another.
    PluginInstance again(module, "QV Arpeggiator");
}

} // namespace
