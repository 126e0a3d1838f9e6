/*
 * Finds the writable memory of a loaded module's image, copies its bytes and says how two copies
 * differ. The constructor fills the list of ranges from the image's own headers: the section table
 * on Windows, the program headers elsewhere. A copy joins the ranges end to end in list order, and
 * the comparison walks the same list to turn a position in a copy back into an image offset, so
 * both copies must come from the same object.
 */
#include "tools/qvvalidate/checks/static_storage.h"

#include <cstdio>

#include "host/module_library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#endif

namespace {

// The module's globals may sit between a sanitizer's red zones: read byte by
// byte, uninstrumented, as a debugger reads them.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_UNINSTRUMENTED __attribute__((no_sanitize("address")))
#endif
#endif
#if !defined(QV_UNINSTRUMENTED) && defined(__SANITIZE_ADDRESS__)
#define QV_UNINSTRUMENTED __attribute__((no_sanitize("address")))
#endif
#if !defined(QV_UNINSTRUMENTED)
#define QV_UNINSTRUMENTED
#endif

// The volatile source keeps the loop from being turned into a memcpy call, which a sanitizer
// intercepts and checks.
QV_UNINSTRUMENTED void copyBytes(const volatile std::uint8_t* from, std::size_t size, std::uint8_t* to) {
    for (std::size_t i = 0; i < size; ++i) {
        to[i] = from[i];
    }
}

#if !defined(_WIN32)
struct Search {
    ElfW(Addr) base;
    std::vector<std::pair<ElfW(Addr), std::size_t>> writable; // offset, size
};

int visit(dl_phdr_info* info, std::size_t, void* data) {
    auto& search = *static_cast<Search*>(data);
    // Zero lets dl_iterate_phdr go on to the next loaded object; the 1 returned below stops it
    // once the module is found.
    if (info->dlpi_addr != search.base) {
        return 0;
    }
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        // The size in memory, not in the file, so that zero-initialised globals count too.
        if (header.p_type == PT_LOAD && (header.p_flags & PF_W) != 0 && header.p_memsz > 0) {
            search.writable.emplace_back(header.p_vaddr, header.p_memsz);
        }
    }
    return 1;
}
#endif

} // namespace

StaticStorage::StaticStorage(const ModuleLibrary& code) {
#if defined(_WIN32)
    auto* base = static_cast<const std::uint8_t*>(code.handle());
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
        if ((section->Characteristics & IMAGE_SCN_MEM_WRITE) != 0 && section->Misc.VirtualSize > 0) {
            ranges.push_back({base + section->VirtualAddress, section->Misc.VirtualSize, section->VirtualAddress});
        }
    }
#else
    link_map* map = nullptr;
    if (dlinfo(code.handle(), RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
        // Without a link map the list stays empty: copies are then empty and no change is found.
        return;
    }
    Search search{map->l_addr, {}};
    dl_iterate_phdr(&visit, &search);
    for (const auto& [offset, size] : search.writable) {
        ranges.push_back({reinterpret_cast<const volatile std::uint8_t*>(map->l_addr + offset), size, offset});
    }
#endif
}

std::vector<std::uint8_t> StaticStorage::copy() const {
    std::vector<std::uint8_t> bytes(this->bytes());
    std::size_t at = 0;
    for (const Range& range : ranges) {
        copyBytes(range.start, range.size, bytes.data() + at);
        at += range.size;
    }
    return bytes;
}

std::string StaticStorage::change(const std::vector<std::uint8_t>& before,
                                  const std::vector<std::uint8_t>& after) const {
    std::size_t changed = 0;
    std::uintptr_t first = 0;
    std::size_t at = 0;
    for (const Range& range : ranges) {
        for (std::size_t i = 0; i < range.size && at + i < before.size() && at + i < after.size(); ++i) {
            if (before[at + i] != after[at + i]) {
                if (changed++ == 0) {
                    // With ranges of 16 bytes at 0x1000 and 0x3000, a first difference at index 20
                    // of the copy has at = 16 and i = 4, which gives 0x3004.
                    first = range.offset + i;
                }
            }
        }
        at += range.size;
    }
    if (changed == 0) {
        return {};
    }
    char offset[32];
    std::snprintf(offset, sizeof offset, "0x%llx", static_cast<unsigned long long>(first));
    return std::to_string(changed) + (changed == 1 ? " byte" : " bytes") + " changed, the first at offset " + offset +
           " of the image";
}

std::size_t StaticStorage::bytes() const {
    std::size_t total = 0;
    for (const Range& range : ranges) {
        total += range.size;
    }
    return total;
}
