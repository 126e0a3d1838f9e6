// Builds whose sanitizer owns the allocator watch nothing.
#include "tools/qvvalidate/watch/allocation_watch.h"

namespace allocation_watch {

bool available() { return false; }
void watchModule(void*) {}
void arm() {}
void disarm() {}
std::size_t offences() { return 0; }
Offence firstOffence() { return {}; }
std::size_t otherThreadsCalls() { return 0; }
std::int64_t liveBlocks() { return 0; }
void newFillPattern() {}
std::uint8_t fillPattern() { return 0; }
std::uint64_t randomDraws() { return 0; }

} // namespace allocation_watch
