#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ModuleLibrary;

// The writable data of a loaded module's own image (an ELF file's writable
// segments, a DLL's writable sections): what every instance of its plugins
// shares. A plugin that writes it while it processes shares state between
// instances, which shows as a wrong output only when two of them happen to
// run at the same moment; a copy before and after shows it every time.
class StaticStorage {
public:
    explicit StaticStorage(const ModuleLibrary& code);

    std::vector<std::uint8_t> copy() const;
    // Empty when the two copies agree; else "N bytes changed, the first at
    // offset 0x... of the image", the offset as the file's symbols give it.
    std::string change(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after) const;
    std::size_t bytes() const;

private:
    struct Range {
        const volatile std::uint8_t* start;
        std::size_t size;
        std::uintptr_t offset; // from the image's base
    };
    std::vector<Range> ranges;
};
