#include "framework/mp_timed_base.h"

MpTimedBase::MpTimedBase() {
    sleepMode = SleepMode::Never;
    chosenHandler = static_cast<BlockHandler>(&MpTimedBase::runTimers);
}

void MpTimedBase::processBlock(std::int32_t count, const HostEvent* events) noexcept {
    lastTimestamp = 0;
    MpBase::processBlock(count, events);
    blockStart += std::max(count, 0);
}

// Due before the stretch's end: what is due at its end belongs to the events
// there, or to the next block.
void MpTimedBase::runTimers(std::int32_t offset, std::int32_t count) noexcept {
    catchUp(blockStart + offset + count - 1);
}
