/*
 * Tests the host's readers of module files at the level of raw bytes: the PE and ELF readers that
 * list exports, imports, sections and symbol versions, the check for a file cut short, and the
 * sorting of files by their first bytes. Good files go through one table of cases, each naming
 * what must be found in it. Bad ones are built in memory or cut from a real file, and must end in
 * a HostError, a message or the kind Other. Tests that write files do so in a fresh directory,
 * which they remove at their end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "host/binary_image.h"
#include "tests/support/module_headers.h"
#include "tests/support/test_directory.h"

namespace {

// The size is asked for first, so a path that does not exist throws here, before fopen is reached.
// The buffer then shrinks to what fread delivered, so a short read leaves no tail of zeros.
std::vector<std::uint8_t> readWhole(const char* path) {
    std::vector<std::uint8_t> bytes(std::filesystem::file_size(path));
    FILE* f = std::fopen(path, "rb");
    if (f != nullptr) {
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
    }
    return bytes;
}

// The comparison is exact, case included. The table below therefore expects KERNEL32.dll of one
// file and kernel32.dll of another.
bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

struct ImageCase {
    const char* path;
    BinaryImage::Format format;
    // A count of 0 or more also makes the list of exports complete: the test then compares its
    // length with what was read.
    std::int64_t exportedFunctions;   // -1: many, not counted here
    std::vector<std::string> exports; // each among them
    std::vector<std::string> imports; // each among them
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ImageCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.path; }

class BinaryImageTest : public ::testing::TestWithParam<ImageCase> {};

TEST_P(BinaryImageTest, ReadsExportsAndImportsOfRealFiles) {
    const ImageCase& c = GetParam();
    // The wine DLLs exist only where wine is installed at that path, so a file that is absent
    // skips its case instead of failing it.
    if (!std::filesystem::exists(c.path)) {
        GTEST_SKIP() << c.path << " is not here";
    }
    const BinaryImage image = readBinaryImage(c.path);
    EXPECT_EQ(image.format, c.format);
    // Two figures are checked, the count of exported functions and the number of names. For the
    // module with an extra export both must be 2, so a third export would fail the case even
    // though the two expected names are there.
    if (c.exportedFunctions >= 0) {
        EXPECT_EQ(image.exportedFunctions, c.exportedFunctions);
        EXPECT_EQ(image.exports.size(), c.exports.size());
    } else {
        // For a system DLL only a lower bound is asked, since its exact count changes from one
        // release to another. The names looked up below then show that the entries were read
        // properly.
        EXPECT_GT(image.exports.size(), 100u);
    }
    for (const std::string& name : c.exports) {
        EXPECT_TRUE(contains(image.exports, name)) << name;
    }
    for (const std::string& name : c.imports) {
        EXPECT_TRUE(contains(image.imports, name)) << name;
    }
}

#if defined(_WIN32)
// The format and the imports differ by system while the table of cases is shared, so both are
// chosen here.
constexpr auto ours = BinaryImage::Format::Pe;
const std::vector<std::string> ourImports{"KERNEL32.dll", "msvcrt.dll"};
// The linker exports a DLL's functions when its list names none.
const ImageCase noEntry{NO_ENTRY_MODULE_PATH, ours, 1, {"notAnEntryPoint"}, {}};
#else
constexpr auto ours = BinaryImage::Format::Elf;
const std::vector<std::string> ourImports{"libc.so.6"};
// With a count of 0 the list of names read must be empty too.
const ImageCase noEntry{NO_ENTRY_MODULE_PATH, ours, 0, {}, {}};
#endif

// The module files built here, and Windows DLLs as wine ships them.
INSTANTIATE_TEST_SUITE_P(
    Files, BinaryImageTest,
    ::testing::Values(ImageCase{ARPEGGIATOR_MODULE_PATH, ours, 1, {"MP_GetFactory"}, ourImports},
                      ImageCase{EXTRA_EXPORT_MODULE_PATH, ours, 2, {"MP_GetFactory", "qvEchoVersion"}, {}}, noEntry,
                      // Written by hand: the fuzzer's first input.
                      ImageCase{MINIMAL_PE_PATH, BinaryImage::Format::Pe, 1, {"MP_GetFactory"}, {"KERNEL32.dll"}},
                      ImageCase{"/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/kernel32.dll",
                                BinaryImage::Format::Pe,
                                -1,
                                {"CreateFileW", "HeapAlloc", "Sleep"},
                                {"ntdll.dll"}},
                      ImageCase{"/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/msvcrt.dll",
                                BinaryImage::Format::Pe,
                                -1,
                                {"malloc", "free", "_msize"},
                                {"kernel32.dll", "ntdll.dll"}}));

TEST(PeImageTest, RefusesWhatIsNoPeFile) {
    // From the shortest up: no bytes at all, the two magic letters with nothing after them, a full
    // 64-byte DOS header without the magic, and a header that points outside the file.
    const std::vector<std::vector<std::uint8_t>> files{
        {},
        {'M', 'Z'},
        std::vector<std::uint8_t>(64, 0),
        [] {
            std::vector<std::uint8_t> file(128, 0);
            file[0] = 'M';
            file[1] = 'Z';
            // The four bytes at 0x3C hold the offset of the PE header, lowest byte first. 0xF0 is
            // 240, and the file has only 128 bytes.
            file[0x3C] = 0xF0; // the PE header past the end
            return file;
        }(),
    };
    for (const auto& file : files) {
        EXPECT_THROW(readPeImage(file), HostError) << file.size() << " bytes";
    }
}

// A section name of the "/offset" form points into the symbols' strings;
// one that is no number is only a name.
TEST(PeImageTest, SectionNamesThatAreNoOffsetsStayNames) {
    std::vector<std::uint8_t> file = readWhole(MINIMAL_PE_PATH);
    ASSERT_GT(file.size(), 340u);
    // The DOS header takes 64 bytes, the PE signature 4, the file header 20 and the 64-bit
    // optional header 240. The first section header, which starts with its name, is therefore at
    // 328. This holds only while the minimal file keeps its PE header at 64.
    constexpr std::size_t nameAt = 64 + 4 + 20 + 240;
    // Offset 8 of the file header is the symbol table's position, lowest byte first, so a 2 in its
    // second byte means 0x0200.
    file[64 + 4 + 8 + 1] = 0x02; // symbols (and their strings) at 0x200
    // The last name starts with a digit but is not a number as a whole. A parser content with the
    // leading 1 would take it for an offset.
    for (const std::string name : {"/abc", "/", "/1x"}) {
        // The name field is 8 bytes, padded with zeros. It is cleared each time because "/"
        // written over "/abc" would otherwise still read "/abc".
        std::fill_n(file.begin() + nameAt, 8, 0);
        std::copy(name.begin(), name.end(), file.begin() + nameAt);
        const BinaryImage image = readPeImage(file);
        // An assertion that stops the test, since the next line indexes the first section.
        ASSERT_EQ(image.sections.size(), 1u);
        EXPECT_EQ(image.sections[0], name);
    }
}

// Every cut of a real file is refused or read, never read outside it.
TEST(PeImageTest, CutFilesNeverReadPastTheirEnd) {
    const char* path = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/version.dll";
    if (!std::filesystem::exists(path)) {
        GTEST_SKIP() << path << " is not here";
    }
    const std::vector<std::uint8_t> whole = readWhole(path);
    // The step is odd, so the cuts fall at 0, 97, 194 and so on, and do not keep to one alignment
    // of the header fields.
    for (std::size_t size = 0; size < whole.size(); size += 97) {
        // Each cut gets a buffer of its own size. A read past its end then leaves the allocation,
        // where a memory checker can see it, instead of landing in the rest of the whole file.
        const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        // Success and HostError are both accepted. Another type of exception would escape the
        // handler and fail the test.
        try {
            readPeImage(cut);
        } catch (const HostError&) {
        }
    }
    // Without this the loop would also pass with a reader that refuses whatever it is given.
    EXPECT_NO_THROW(readPeImage(whole));
}

} // namespace

#if !defined(_WIN32)
// The version references of our own Linux file: one newest version of each
// family for each library, and libstdc++'s among them.
TEST(ElfImageTest, NewestSymbolVersionOfEachFamilyPerLibrary) {
    const BinaryImage image = readBinaryImage(ARPEGGIATOR_MODULE_PATH);
    std::set<std::pair<std::string, std::string>> families;
    bool glibcxx = false;
    for (const auto& [library, version] : image.newestVersions) {
        // The family is the version up to its last underscore: GLIBCXX_3.4.29 gives GLIBCXX. The
        // insertion fails when the same library and family come twice, which would mean that an
        // older version was kept beside the newest.
        EXPECT_TRUE(families.insert({library, version.substr(0, version.rfind('_'))}).second)
            << library << " " << version;
        glibcxx = glibcxx || (library == "libstdc++.so.6" && version.starts_with("GLIBCXX_3.4."));
    }
    EXPECT_TRUE(glibcxx);
}
#endif

// Our own module file whole, and cut at its end, at a page and at its half:
// whatever is cut, a section or the table of them ends past the file.
TEST(CutShortTest, AFileCutAnywhereIsSaidToBe) {
    const std::filesystem::path directory = freshTestDirectory("cut");
    std::ifstream in(ARPEGGIATOR_MODULE_PATH, std::ios::binary);
    const std::string whole{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // These are bytes taken off the end, not bytes kept. 0 is the control: the whole file must
    // give an empty message.
    for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{4096}, whole.size() / 2}) {
        const std::string path = (directory / ("cut" + std::to_string(cut))).string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the file is read again.
        std::ofstream(path, std::ios::binary) << whole.substr(0, whole.size() - cut);
        const std::string said = cutShort(path);
        if (cut == 0) {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_NE(said.find(" ends at byte "), std::string::npos) << "cut " << cut << ": " << said;
            // The size named must be that of the shortened file, not of the whole one.
            EXPECT_NE(said.find("of a file of " + std::to_string(whole.size() - cut) + " bytes"), std::string::npos)
                << said;
        }
    }
    std::filesystem::remove_all(directory);
}

namespace {

struct KindCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    FileKind kind;
};

class FileKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(FileKindTest, TellsWhatAFileIsFromItsFirstBytes) {
    const std::filesystem::path directory = freshTestDirectory("kind");
    const std::filesystem::path path = directory / "file";
    {
        // The stream lives in its own scope, so the file is closed and its bytes written before
        // the kind is asked for.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(GetParam().bytes.data()),
                  static_cast<std::streamsize>(GetParam().bytes.size()));
    }
    EXPECT_EQ(fileKindOf(path.string()), GetParam().kind);
    std::filesystem::remove_all(directory);
}

// The two numbers are the machine and the characteristics of the PE file header. 0x8664 is x64 and
// 0x014C is 32-bit x86. The bit 0x2000 marks a DLL: 0x2022 has it, while 0x0022 does not and so
// counts as a program.
INSTANTIATE_TEST_SUITE_P(Kinds, FileKindTest,
                         ::testing::Values(KindCase{"Elf", elfHeaders(), FileKind::Elf},
                                           KindCase{"Dll64", peHeaders(0x8664, 0x2022), FileKind::Pe64Dll},
                                           KindCase{"Dll32", peHeaders(0x014C, 0x2102), FileKind::Pe32Dll},
                                           KindCase{"Program", peHeaders(0x8664, 0x0022), FileKind::PeProgram},
                                           KindCase{"MzWithoutPe", std::vector<std::uint8_t>(0x100, 'M'),
                                                    FileKind::Other},
                                           KindCase{"PeOffsetPastTheEnd",
                                                    [] {
                                                        std::vector<std::uint8_t> bytes = peHeaders(0x8664, 0x2022);
                                                        // This is the second byte of the header offset. The
                                                        // low byte stays 0x80, so the offset becomes 0x7F80,
                                                        // or 32640, far past the end.
                                                        bytes[0x3D] = 0x7F; // 0x7F80
                                                        return bytes;
                                                    }(),
                                                    FileKind::Other},
                                           KindCase{"Text", {'h', 'e', 'l', 'l', 'o'}, FileKind::Other},
                                           KindCase{"Empty", {}, FileKind::Other}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
