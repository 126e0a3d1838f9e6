#include "host/module_library.h"

#include <filesystem>

#include "host/host_error.h"
#include "host/utf8_path.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>

#include <cstring>

#include "host/binary_image.h"
#include "host/elf_file.h"
#endif

namespace {

using GetFactory = ModuleLibrary::GetFactory;

#if defined(_WIN32)

void* openLibrary(const std::string& path, std::string& why) {
    // A relative name would be searched for, beside the program first.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(utf8Path(path), error);
    HMODULE module = LoadLibraryW((error ? utf8Path(path) : absolute).c_str());
    if (module == nullptr) {
        why = "error " + std::to_string(GetLastError());
    }
    return module;
}

void closeLibrary(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

GetFactory findEntry(void* handle) {
    return reinterpret_cast<GetFactory>(
        reinterpret_cast<void (*)()>(GetProcAddress(static_cast<HMODULE>(handle), "MP_GetFactory")));
}

std::vector<std::uint8_t> readDocument(void* handle, const std::string&) {
    const auto module = static_cast<HMODULE>(handle);
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), L"GMPXML");
    if (resource == nullptr) {
        return {};
    }
    const DWORD size = SizeofResource(module, resource);
    HGLOBAL loaded = LoadResource(module, resource);
    const auto* bytes = static_cast<const std::uint8_t*>(loaded != nullptr ? LockResource(loaded) : nullptr);
    if (bytes == nullptr) {
        return {};
    }
    return {bytes, bytes + size};
}

#else

void* openLibrary(const std::string& path, std::string& why) {
    // A name without a slash would be looked for on the library path, not here.
    const std::string where = path.find('/') == std::string::npos ? "./" + path : path;
    void* handle = dlopen(where.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = dlerror();
        why = error != nullptr ? error : "unknown error";
    }
    return handle;
}

void closeLibrary(void* handle) { dlclose(handle); }

GetFactory findEntry(void* handle) {
    void* symbol = dlsym(handle, "MP_GetFactory");
    GetFactory entry = nullptr;
    std::memcpy(&entry, &symbol, sizeof entry);
    return entry;
}

// The document is read from the file, not from the loaded image.
std::vector<std::uint8_t> readDocument(void*, const std::string& path) {
    try {
        return readElfSection(path, ".gmpxml");
    } catch (const BinaryImageError&) {
        return {}; // loaded, yet unreadable as a file: no document to be had
    }
}

#endif

} // namespace

ModuleLibrary::ModuleLibrary(const std::string& path) : filePath(path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(utf8Path(path), error)) {
        throw HostError(path + ": no such file");
    }
    std::string why;
    loaded = openLibrary(path, why);
    if (loaded == nullptr) {
        throw HostError(path + ": not a module file (" + why + ")");
    }
}

ModuleLibrary::~ModuleLibrary() { closeLibrary(loaded); }

ModuleLibrary::GetFactory ModuleLibrary::entry() const { return findEntry(loaded); }

std::vector<std::uint8_t> ModuleLibrary::document() const { return readDocument(loaded, filePath); }
