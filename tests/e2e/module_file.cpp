/*
 * Loads a built module and takes two things from it: the factory that its exported MP_GetFactory
 * hands out, and the description XML embedded in the file. Windows asks the loaded module for
 * both. The ELF side opens the file again by path for the XML, so that part does not depend on
 * dlopen.
 */
#include "tests/e2e/module_file.h"

#include <cstdio>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <cstring>
#endif

namespace {
using GetFactory = std::int32_t (*)(void**);
}

// A file that cannot be opened gives an empty vector, the same as an empty file. Binary mode keeps
// CR LF pairs intact on Windows, which byte-for-byte comparisons need.
std::vector<std::uint8_t> readFile(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        std::uint8_t buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        std::fclose(file);
    }
    return bytes;
}

#if defined(_WIN32)

namespace {
std::wstring wide(const std::string& text) {
    // UTF-16 never needs more units than UTF-8 needs bytes, so the size plus a terminator is
    // enough. For "a.dll" the call returns 6, terminator included, and the string is cut to 5; a
    // failed call returns 0 and leaves it empty.
    std::wstring result(text.size() + 1, L'\0');
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, result.data(), static_cast<int>(result.size()));
    result.resize(n > 0 ? static_cast<std::size_t>(n - 1) : 0);
    return result;
}
} // namespace

ModuleFile::ModuleFile(const std::string& path) : path(path) { handle = LoadLibraryW(wide(path).c_str()); }

// Code and objects reached through factory() live in the module, so they must be released before
// this runs.
ModuleFile::~ModuleFile() {
    if (handle != nullptr) {
        FreeLibrary(static_cast<HMODULE>(handle));
    }
}

gmpi::IMpUnknown* ModuleFile::factory() const {
    if (handle == nullptr) {
        return nullptr;
    }
    auto entry = reinterpret_cast<GetFactory>(
        reinterpret_cast<void (*)()>(GetProcAddress(static_cast<HMODULE>(handle), "MP_GetFactory")));
    void* factory = nullptr;
    if (entry == nullptr || entry(&factory) != 0) {
        return nullptr;
    }
    return static_cast<gmpi::IMpUnknown*>(factory);
}

std::vector<std::uint8_t> ModuleFile::descriptionDocument() const {
    const auto module = static_cast<HMODULE>(handle);
    HRSRC resource = FindResourceExW(module, L"GMPXML", MAKEINTRESOURCEW(1), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    if (resource == nullptr) {
        return {};
    }
    const DWORD size = SizeofResource(module, resource);
    HGLOBAL loaded = LoadResource(module, resource);
    const auto* bytes = static_cast<const std::uint8_t*>(LockResource(loaded));
    if (bytes == nullptr) {
        return {};
    }
    // The resource bytes belong to the mapped module, so the copy is what outlives the unload.
    return {bytes, bytes + size};
}

#else

// RTLD_NOW makes an unresolved function fail the load here and not at its first call.
ModuleFile::ModuleFile(const std::string& path) : path(path) { handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }

ModuleFile::~ModuleFile() {
    if (handle != nullptr) {
        dlclose(handle);
    }
}

gmpi::IMpUnknown* ModuleFile::factory() const {
    if (handle == nullptr) {
        return nullptr;
    }
    void* symbol = dlsym(handle, "MP_GetFactory");
    GetFactory entry = nullptr;
    // The bytes are copied because C++ does not guarantee a cast from an object pointer to a
    // function pointer.
    std::memcpy(&entry, &symbol, sizeof entry);
    void* factory = nullptr;
    if (entry == nullptr || entry(&factory) != 0) {
        return nullptr;
    }
    return static_cast<gmpi::IMpUnknown*>(factory);
}

std::vector<std::uint8_t> ModuleFile::descriptionDocument() const {
    std::vector<std::uint8_t> document;
    // libelf refuses elf_begin until the version has been set.
    elf_version(EV_CURRENT);
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        return document;
    }
    if (Elf* elf = elf_begin(fd, ELF_C_READ, nullptr)) {
        std::size_t names = 0;
        if (elf_getshdrstrndx(elf, &names) == 0) {
            for (Elf_Scn* section = elf_nextscn(elf, nullptr); section != nullptr; section = elf_nextscn(elf, section)) {
                GElf_Shdr header;
                if (gelf_getshdr(section, &header) == nullptr) {
                    continue;
                }
                const char* name = elf_strptr(elf, names, header.sh_name);
                if (name != nullptr && std::strcmp(name, ".gmpxml") == 0) {
                    if (Elf_Data* data = elf_getdata(section, nullptr)) {
                        const auto* bytes = static_cast<const std::uint8_t*>(data->d_buf);
                        // The section data belongs to elf and goes with elf_end, so it is copied
                        // out first.
                        document.assign(bytes, bytes + data->d_size);
                    }
                    break;
                }
            }
        }
        elf_end(elf);
    }
    close(fd);
    return document;
}

#endif
