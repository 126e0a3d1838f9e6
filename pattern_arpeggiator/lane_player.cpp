/*
 * Turns Clock rises and falls into lane steps, and works out how long the notes of each step last.
 * A rise measures the period, takes in a waiting bar line, computes the swing delay and then moves
 * the rhythm and value lanes on together. The values read at that moment stay in current, which
 * later strikes and endings draw on. Until two rises have given a period, notes can only end with
 * the Clock's fall. The look-ahead for ties works on copies and moves no lane.
 */
#include "pattern_arpeggiator/lane_player.h"

#include <algorithm>

LanePlayer::Step LanePlayer::rise(std::int64_t frame) noexcept {
    // A second rise on the same frame keeps the old period, so a measured period never falls back
    // to 0.
    if (lastRise >= 0 && frame > lastRise) {
        period = frame - lastRise;
    }
    lastRise = frame;
    pendingCount = 0;
    if (barAhead) {
        // Tested before barCount goes up, so the first bar line after forgetBars counts as bar 0
        // and restarts the lane whenever Lane Restart is on.
        if (restartsAtBar()) {
            position = 0;
            valuePositions.fill(0);
        }
        stepCount = 0;
        ++barCount;
        barAhead = false;
    }
    // Must come before advance, which raises stepCount: steps 0, 2, 4 after a bar line are
    // straight, 1, 3, 5 are swung.
    const std::int64_t delay = stepCount % 2 == 1 ? swingDelay() : 0;
    const StepKind kind = advance();
    return {kind, delay, current};
}

StepKind LanePlayer::advance() noexcept {
    const StepKind kind = stepAt(position);
    // Taken before the places move on, so the values belong to the same step as kind.
    current = valuesAt(valuePositions);
    position = (position + 1) % steps();
    // Each place is inside its lane (stepsChanged keeps it so): one step on, or back to the start.
    for (int lane = 0; lane < valueLaneCount; ++lane) {
        int& place = valuePositions[static_cast<std::size_t>(lane)];
        place = place + 1 < valueSteps(static_cast<ValueLane>(lane)) ? place + 1 : 0;
    }
    ++stepCount;
    return kind;
}

void LanePlayer::stepsChanged() noexcept {
    // Place 10 in a lane shortened to 8 steps becomes 2. The lengths are clamped to at least 1, so
    // the remainder is always defined.
    position %= steps();
    for (int lane = 0; lane < valueLaneCount; ++lane) {
        valuePositions[static_cast<std::size_t>(lane)] %= valueSteps(static_cast<ValueLane>(lane));
    }
}

int LanePlayer::valueSteps(ValueLane lane) const noexcept {
    return std::clamp((*pins.valueSteps)[static_cast<std::size_t>(lane)].value, 1, laneLength);
}

int LanePlayer::valueAt(ValueLane lane, int place) const noexcept {
    return (*pins.values)[static_cast<std::size_t>(lane)][static_cast<std::size_t>(place % laneLength)].value;
}

LanePlayer::StepValues LanePlayer::valuesAt(const std::array<int, valueLaneCount>& places) const noexcept {
    const auto at = [&](ValueLane lane) { return valueAt(lane, places[static_cast<std::size_t>(lane)]); };
    StepValues values;
    values.velocity = std::clamp(at(ValueLane::Velocity), 0, laneVelocityCount - 1);
    values.chance = chancePercent(at(ValueLane::Chance));
    values.offset = offsetSemitones(at(ValueLane::Offset));
    values.length = std::clamp(at(ValueLane::Length), 0, lengthCount - 1);
    return values;
}

// The period and the bar count survive, so the next step is the lane's first, unswung, and can
// still be timed at once.
void LanePlayer::restart() noexcept {
    pendingCount = 0;
    position = 0;
    valuePositions.fill(0);
    stepCount = 0;
}

void LanePlayer::forgetBars() noexcept {
    barCount = 0;
    barAhead = false;
}

bool LanePlayer::restartsAtBar() const noexcept {
    const int every = laneRestartBars[static_cast<std::size_t>(
        std::clamp(pins.laneRestart.value, 0, static_cast<int>(laneRestartBars.size()) - 1))];
    // With every at 2, bars 0, 2 and 4 restart the lane; 0 means never and must be ruled out
    // before the division.
    return every > 0 && barCount % static_cast<std::uint32_t>(every) == 0;
}

// Call only while hasPending is true: the count is lowered unchecked. Strikes leave the four-place
// ring in the order they were scheduled.
LanePlayer::Strike LanePlayer::takePending() noexcept {
    const Strike next = pending[static_cast<std::size_t>(pendingFirst)];
    pendingFirst = (pendingFirst + 1) % static_cast<int>(pending.size());
    --pendingCount;
    return next;
}

LanePlayer::Ending LanePlayer::endingFor(int parts, std::int64_t part, std::int64_t fallDelay,
                                         int length) const noexcept {
    const int share = shareOf(length);
    Ending ending;
    if (period == 0 || (share == 0 && parts == 1)) {
        ending.until = Voices::Until::ClockFall; // until the Clock has risen twice, or with Gate Clock
        ending.fallDelay = fallDelay;
        return ending;
    }
    ending.until = Voices::Until::Frame;
    // With Gate Clock a ratchet's notes are each half of their part.
    const std::int64_t hundredths = share == 0 ? 50 : share;
    // Rounded to the nearest frame, and at least one: a part of 333 frames at 50 hundredths gives
    // (16650 + 50) / 100 = 167.
    ending.length = std::max<std::int64_t>(1, (part * hundredths + 50) / 100);
    return ending;
}

LanePlayer::Ending LanePlayer::settled(Ending ending) const noexcept {
    // The fall this note would wait for has already passed. With a rise at 1000, a fall at 1200
    // and a start at 1320, it gets a fixed length of 200 frames instead.
    if (ending.until == Voices::Until::ClockFall && lastFall >= lastRise && lastRise >= 0 && ending.fallDelay > 0) {
        ending.until = Voices::Until::Frame;
        ending.length = std::max<std::int64_t>(1, lastFall - lastRise);
    }
    return ending;
}

std::int64_t LanePlayer::tieEndAhead() const noexcept {
    const std::int64_t rise = lastRise + period;
    const std::int64_t delay = nextStepSwings() ? swingDelay() : 0;
    std::array<int, valueLaneCount> next = valuePositions;
    // The coming rise will send the value lanes back to their start, so the Length must be read
    // from there.
    if (barAhead && restartsAtBar()) {
        next.fill(0);
    }
    const int share = shareOf(valuesAt(next).length);
    if (share > 0) {
        return rise + delay + std::max<std::int64_t>(1, (period * share + 50) / 100);
    }
    // While the Clock is still high its high time is unknown, and half the period stands in for
    // it.
    const std::int64_t high = lastFall >= lastRise ? lastFall - lastRise : period / 2;
    return rise + delay + std::max<std::int64_t>(1, high);
}

StepKind LanePlayer::stepAt(int place) const noexcept {
    return choiceOf<StepKind>(pins.step[static_cast<std::size_t>(place % laneLength)].value, stepKindCount);
}

int LanePlayer::shareOf(int length) const noexcept {
    // Length 0 defers to the Gate pin; choices from 1 up index the same table one place lower.
    return length == 0 ? gateShare() : gateHundredths[static_cast<std::size_t>(length - 1)];
}

int LanePlayer::gateShare() const noexcept {
    return gateHundredths[static_cast<std::size_t>(
        std::clamp(pins.gate.value, 0, static_cast<int>(gateHundredths.size()) - 1))];
}

// With a period of 1000 and a swing of 66 percent, the delay is 1000 x 32 / 100 = 320 frames; 50
// percent gives none.
std::int64_t LanePlayer::swingDelay() const noexcept {
    const int swing = swingPercent[static_cast<std::size_t>(
        std::clamp(pins.swing.value, 0, static_cast<int>(swingPercent.size()) - 1))];
    // Of every two steps the second starts (2 x swing - 1) of a period late.
    return period * (2 * swing - 100) / 100;
}
