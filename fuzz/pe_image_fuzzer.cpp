// Any bytes as a module file's PE headers: the reader answers with what the
// tables say or with one error, and never reads outside its input.
#include <cstddef>
#include <cstdint>
#include <span>

#include "host/binary_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const BinaryImage image = readPeImage(std::span<const std::uint8_t>(data, size));
        (void)image;
    } catch (const BinaryImageError&) {
    }
    return 0;
}
