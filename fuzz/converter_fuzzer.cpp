// processMidi on arbitrary bytes: each message is copied into a buffer of
// exactly its size, so any read beyond the count is caught; none allocates.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz/fuzz_check.h"
#include "fuzz/allocation_guard.h"
#include "midi/midi1_to_midi2_converter.h"
#include "midi/ump.h"

using namespace gmpi::midi;

namespace {

// The input now being converted, for inspect to compare with. A plain function as callback carries
// no state of its own, so both must be set before processMidi is called.
const std::uint8_t* currentInput = nullptr;
std::int32_t currentCount = 0;

void inspect(message_view m, int timestamp) {
    check(timestamp == 7);
    // Equal addresses mean the converter handed its input on instead of building a message. Only
    // an input that is already UMP may take this way, and at its full length.
    if (m.data() == currentInput) {
        check(m.count32() == currentCount && isUmp(m)); // the pass-through
        return;
    }
    check(m.size() == 8);
    std::uint32_t sum = 0;
    for (int i = 0; i < 8; ++i) {
        sum += m[i];
    }
    (void)sum;
    const std::uint8_t type = m[0] >> 4;
    if (type == packet::data64) {
        check(m[0] == 0x30);
        const int length = m[1] & 0x0F;
        check(length >= 1 && length <= 6 && (m[1] >> 4) <= 3);
        // Unused data bytes must be zero: with a length of 4, bytes 2 to 5 carry data and bytes 6
        // and 7 are checked.
        for (int i = 2 + length; i < 8; ++i) {
            check(m[i] == 0);
        }
        return;
    }
    check(m[0] == 0x40);
    const std::uint8_t s = statusOf(m);
    if (s == status::registeredController || s == status::assignableController) {
        check(m[2] <= 0x7F && m[3] <= 0x7F); // bank and index are seven bits
    }
    if (s == status::programChange) {
        check(m[4] <= 0x7F);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Midi1ToMidi2Converter converter(inspect);
    // Length-prefixed messages through one converter, so parameter state carries over.
    std::size_t offset = 0;
    while (offset < size) {
        // A prefix that claims too much is cut to what is left: 200 with 3 bytes after it gives a
        // length of 3. A prefix of 0 gives an empty message.
        const std::size_t length = std::min<std::size_t>(data[offset], size - offset - 1);
        ++offset;
        std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[length]);
        if (length > 0) {
            std::memcpy(exact.get(), data + offset, length);
        }
        currentInput = exact.get();
        currentCount = static_cast<std::int32_t>(length);
        {
            // Opened after the buffer is allocated, so that only what happens during processMidi
            // is counted, inspect included.
            AllocationGuard guard;
            converter.processMidi(message_view(exact.get(), currentCount), 7);
            check(guard.allocations() == 0);
        }
        offset += length;
    }
    // The whole input as one message.
    std::unique_ptr<std::uint8_t[]> whole(new std::uint8_t[size]);
    if (size > 0) {
        std::memcpy(whole.get(), data, size);
    }
    currentInput = whole.get();
    currentCount = static_cast<std::int32_t>(std::min<std::size_t>(size, 1 << 20));
    converter.processMidi(message_view(whole.get(), currentCount), 7);
    return 0;
}
