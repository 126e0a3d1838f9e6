#include "framework/mp_base.h"

#include <algorithm>

#include "module/foreign_calls.h"

// Inlined into the block loop: a group is most often one event, whose call
// would cost as much as its passes.
[[gnu::always_inline]] inline void MpBase::applyGroup(const HostEvent* first, const HostEvent* end) {
    bool pinChanged = false;
    for (const HostEvent* event = first; event != end; event = event->next) {
        // Counts even for a pin that is not registered.
        if (isPinChange(event->type)) {
            pinChanged = true;
            if (MpPinBase* pin = findPin(event->pinId)) {
                pin->applyEvent(*event);
            }
        }
    }
    for (const HostEvent* event = first; event != end; event = event->next) {
        if (isPinEvent(event->type)) {
            if (MpPinBase* pin = findPin(event->pinId)) {
                pin->dispatchEvent(*event);
            }
        } else if (event->type == static_cast<std::int32_t>(MpEventType::RefreshOutputs)) {
            refreshOutputs();
        }
    }
    if (!pinChanged) {
        return;
    }
    onPinsChanged();
    for (const HostEvent* event = first; event != end; event = event->next) {
        if (isPinChange(event->type)) {
            if (MpPinBase* pin = findPin(event->pinId)) {
                pin->finishEvent(*event);
            }
        }
    }
}

/*
 * The sample-accurate loop. Events come in groups of equal timestamp. Before
 * each group, the block handler runs over the samples up to the group's
 * timestamp; then the group is applied in three passes:
 *   1. every pin change sets its pin's value (value pins flag hasChanged),
 *   2. every pin event is dispatched to its pin's handler (MIDI reaches the
 *      plugin here) and RefreshOutputs sends the output pins' values,
 *   3. after one onPinsChanged, if any event of the group was a pin change,
 *      every pin change is finished (hasChanged is cleared).
 * MIDI events carry no pin value: passes 1 and 3 skip them (every pin's
 * applyEvent and finishEvent ignore them), which halves the cost of a MIDI
 * event. A pin is found by its id in one step (PinRegistry).
 * After the last group the handler runs over the rest of the block.
 *
 * Outputs sent with timestamp -1 are stamped with blockPosition: the group's
 * timestamp during its passes, that of the group before a stretch, 0 before
 * the first group.
 *
 * What the host sends is checked here: a negative count is an empty block,
 * a negative timestamp counts as 0, and a group beyond the block ends it as a
 * group at the count does, so no handler sees a stretch outside the block.
 */
void MpBase::processBlock(std::int32_t count, const HostEvent* events) noexcept {
    count = std::max(count, 0);
    blockPosition = 0;
    if (events == nullptr) {
        runLastStretch(0, count);
        return;
    }

    std::int32_t position = 0; // first sample not yet handed to a handler
    std::int32_t remaining = count;
    const HostEvent* group = events;
    while (group != nullptr) {
        const HostEvent* end = group->next;
        while (end != nullptr && end->timestamp == group->timestamp) {
            end = end->next;
        }
        const std::int32_t timestamp = std::min(std::max(group->timestamp, 0), count);
        if (timestamp > position) {
            runStretchBeforeGroup(position, timestamp - position);
            remaining -= timestamp - position;
            if (remaining == 0) {
                return; // a group at the count, or beyond it, is not applied
            }
            position = timestamp;
        } else if (group->timestamp > count) {
            return;
        }
        blockPosition = timestamp;
        applyGroup(group, end);
        group = end;
    }
    runLastStretch(position, remaining);
}

// Called for every stretch: the usual handlers are called directly, so that
// they inline, and the others through their pointers.
inline void MpBase::runHandler(std::int32_t offset, std::int32_t count) {
    if (currentHandler == &MpBase::sleepGate) {
        sleepGate(offset, count);
    } else {
        (this->*currentHandler)(offset, count);
    }
}

// A stretch nearly always finds the sleep gate with nothing counting down
// and nothing to run. Then the gate would only leave the countdown at 0
// before a group, and only ask the host to sleep at the block's end: both
// are done without the call.
inline bool MpBase::sleepGateIsIdle() const {
    return currentHandler == &MpBase::sleepGate && sleepCountdown <= 0 && chosenHandler == &MpBase::emptyHandler &&
           maySleep();
}

inline void MpBase::runStretchBeforeGroup(std::int32_t offset, std::int32_t count) {
    if (sleepGateIsIdle()) {
        sleepCountdown = 0;
        return;
    }
    noEventsAhead = false;
    runHandler(offset, count);
    noEventsAhead = true;
}

inline void MpBase::runLastStretch(std::int32_t offset, std::int32_t count) {
    if (sleepGateIsIdle()) {
        askHostToSleep();
        return;
    }
    runHandler(offset, count);
}

inline void MpBase::runChosenHandler(std::int32_t offset, std::int32_t count) {
    if (chosenHandler != &MpBase::emptyHandler) {
        (this->*chosenHandler)(offset, count);
    }
}

// Out of line: the sanitizer attribute of a host call keeps a function from
// being inlined, and sleepGate runs for every stretch.
GMPI_CALLS_HOST void MpBase::askHostToSleep() {
    if (hostServices != nullptr) {
        hostServices->requestSleep();
    }
}

void MpBase::sleepGate(std::int32_t offset, std::int32_t count) noexcept {
    for (;;) {
        if (!maySleep()) {
            currentHandler = chosenHandler;
            if (count > 0) {
                runChosenHandler(offset, count);
            }
            return;
        }
        if (sleepCountdown <= 0) {
            if (noEventsAhead) {
                askHostToSleep();
                return;
            }
            sleepCountdown = count;
        }
        if (count == 0) {
            return;
        }
        const std::int32_t n = std::min(sleepCountdown, count);
        sleepCountdown -= n;
        runChosenHandler(offset, n);
        offset += n;
        count -= n;
    }
}

void MpBase::emptyHandler(std::int32_t, std::int32_t) noexcept {}

void MpBase::onInputStreaming(bool streaming) noexcept {
    streamingInputs += streaming ? 1 : -1;
    currentHandler = (streamingInputs != 0 && sleepMode != SleepMode::Always) ? chosenHandler : &MpBase::sleepGate;
}
