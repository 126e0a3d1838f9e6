#include "host/module_library.h"

#include <filesystem>

#include "host/host_error.h"
#include "host/utf8_path.h"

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
    std::vector<std::uint8_t> document;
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
                    if (Elf_Data* data = elf_getdata(section, nullptr); data != nullptr && data->d_buf != nullptr) {
                        const auto* bytes = static_cast<const std::uint8_t*>(data->d_buf);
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
