#include "host/module_library.h"

#include <filesystem>

#include "host/host_error.h"
#include "host/utf8_path.h"

#include "host/binary_image.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>

#include <cstring>

#include "host/elf_file.h"
#endif

namespace {

using GetFactory = ModuleLibrary::GetFactory;

#if defined(_WIN32)

// The system's own words for an error, without its line end.
std::string systemWords(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string words;
    if (length != 0 && text != nullptr) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        words.resize(static_cast<std::size_t>(size));
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), words.data(), size, nullptr, nullptr);
    }
    LocalFree(text);
    // Messages that name the file by an insert ("Bad EXE format for %1") say "it" here.
    for (std::size_t insert = words.find("%1"); insert != std::string::npos; insert = words.find("%1")) {
        words.replace(insert, 2, "it");
    }
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == '.')) {
        words.pop_back();
    }
    return words.empty() ? "error " + std::to_string(code) : words + " (error " + std::to_string(code) + ")";
}

// The first DLL the file imports that this system cannot find.
std::string missingImport(const std::string& path) {
    try {
        for (const std::string& dll : readBinaryImage(path).imports) {
            const std::wstring name(dll.begin(), dll.end()); // import names are ASCII
            HMODULE found = LoadLibraryExW(name.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
            if (found == nullptr) {
                return dll;
            }
            FreeLibrary(found);
        }
    } catch (const BinaryImageError&) {
    }
    return {};
}

// Why LoadLibrary refused the file, in words: what the file is when it is
// no module for this system, the DLL it needs that is missing.
std::string loadFailure(const std::string& path, DWORD code) {
    constexpr DWORD badImage = ERROR_BAD_EXE_FORMAT; // 193
    constexpr DWORD notFound = ERROR_MOD_NOT_FOUND;  // 126
    if (code == badImage || code == ERROR_BAD_FORMAT) {
        if (const FileKind kind = fileKindOf(path); kind != FileKind::Pe64Dll) {
            return describe(kind);
        }
    }
    if (code == notFound) {
        if (const std::string dll = missingImport(path); !dll.empty()) {
            return "it needs " + dll + ", which is not to be found";
        }
    }
    return systemWords(code);
}

void* openLibrary(const std::string& path, std::string& why) {
    // A relative name would be searched for, beside the program first.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(utf8Path(path), error);
    HMODULE module = LoadLibraryW((error ? utf8Path(path) : absolute).c_str());
    if (module == nullptr) {
        why = loadFailure(path, GetLastError());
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
        const FileKind kind = fileKindOf(path);
        why = kind != FileKind::Elf && kind != FileKind::Other ? describe(kind)
              : error != nullptr                               ? error
                                                               : "unknown error";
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
    if (std::filesystem::is_directory(utf8Path(path), error)) {
        throw HostError(path + ": is a folder, not a module file");
    }
    if (!std::filesystem::is_regular_file(utf8Path(path), error)) {
        throw HostError(path + ": no such file");
    }
    fullPath = utf8Of(std::filesystem::absolute(utf8Path(path), error));
    if (error) {
        fullPath = path;
    }
    std::string why;
    loaded = openLibrary(fullPath, why);
    if (loaded == nullptr) {
        throw HostError(path + ": not a module file (" + why + ")");
    }
}

ModuleLibrary::~ModuleLibrary() { closeLibrary(loaded); }

ModuleLibrary::GetFactory ModuleLibrary::entry() const { return findEntry(loaded); }

std::vector<std::uint8_t> ModuleLibrary::document() const { return readDocument(loaded, fullPath); }
