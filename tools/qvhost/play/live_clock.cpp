#include "tools/qvhost/play/live_clock.h"

#include <algorithm>
#include <cmath>

#include "midi/midi1.h"

namespace midi1 = gmpi::midi1;

namespace {

constexpr double ticksPerQuarter = 24; // MIDI clock
constexpr double tolerance = 1e-9;

} // namespace

LiveClock::LiveClock(const Settings& settings, const std::vector<double>& steps) : settings(settings) {
    // Every schedule made here: changing the step while playing allocates nothing.
    schedules.reserve(steps.size() + 1);
    schedules.emplace_back(TempoMap(settings.bpm), settings.stepBeats, settings.gate, settings.swing,
                           settings.sampleRate);
    for (double step : steps) {
        schedules.emplace_back(TempoMap(settings.bpm), step, settings.gate, settings.swing, settings.sampleRate);
    }
    for (ClockSchedule& each : schedules) {
        each.restartEveryBar(settings.barBeats);
    }
    barBeats = settings.barBeats;
    schedule = &schedules.front();
}

void LiveClock::changeStep(std::size_t index, std::int32_t frame) noexcept {
    if (index + 1 >= schedules.size()) {
        return;
    }
    if (settings.source == Source::Midi) {
        switchStep(index, 0, frame, nullptr);
    } else if (changeCount < maxChanges) {
        changes[changeCount++] = {frame, index};
    }
}

// position: where the change lies, in frames from the first period.
void LiveClock::switchStep(std::size_t index, std::int64_t position, std::int32_t frame, Writer* writer) {
    if (clockHigh) {
        if (writer != nullptr) {
            addFall(frame, *writer);
        } else {
            addPending(Edge::ClockLow, frame);
            if (barHigh) {
                addPending(Edge::BarLow, frame);
                barHigh = false;
            }
        }
        clockHigh = false;
        fallTick.reset();
    }
    schedule = &schedules[index + 1];
    if (settings.source == Source::Internal) {
        // The first step of the new grid at or after the change.
        const double framesPerStep = schedule->step() * settings.sampleRate * 60.0 / settings.bpm;
        std::int64_t k =
            std::max<std::int64_t>(0, static_cast<std::int64_t>(static_cast<double>(position) / framesPerStep));
        while (schedule->rise(k) < position) {
            ++k;
        }
        while (k > 0 && schedule->rise(k - 1) >= position) {
            --k;
        }
        nextRise = k;
        nextFall = k;
    } else if (settings.source == Source::Midi) {
        const auto riseTick = [&](std::int64_t k) { return schedule->beatOf(k) * ticksPerQuarter; };
        std::int64_t k = std::max<std::int64_t>(
            0, static_cast<std::int64_t>(static_cast<double>(ticks) / (schedule->step() * ticksPerQuarter)));
        while (riseTick(k) < static_cast<double>(ticks) - tolerance) {
            ++k;
        }
        while (k > 0 && riseTick(k - 1) >= static_cast<double>(ticks) - tolerance) {
            --k;
        }
        midiStep = k;
    }
}

std::size_t LiveClock::period(std::int64_t start, std::int32_t frames, const Transport& transport, Edge* out,
                              std::size_t capacity) noexcept {
    Writer writer{out, capacity};
    switch (settings.source) {
    case Source::Internal: {
        // Up to each change of step, then on from it.
        std::int32_t from = 0;
        for (std::size_t c = 0; c <= changeCount; ++c) {
            const std::int32_t until = c < changeCount ? std::clamp(changes[c].frame, from, frames) : frames;
            internalPeriod(start, from, until, writer);
            if (c < changeCount) {
                switchStep(changes[c].index, start + until, until, &writer);
            }
            from = until;
        }
        changeCount = 0;
        break;
    }
    case Source::Transport: transportPeriod(frames, transport, writer); break;
    case Source::Midi: break; // its edges are all pending
    }
    // The edges made between periods; one past this period (a Reset's low
    // a frame after its high) waits for the next.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < pendingCount; ++i) {
        if (pending[i].frame < frames) {
            writer.add(pending[i].kind, std::max(pending[i].frame, 0));
        } else {
            pending[kept++] = {pending[i].kind, pending[i].frame - frames};
        }
    }
    pendingCount = kept;
    // In frame order, equal frames as made (an insertion sort: a few edges, no allocation).
    for (std::size_t i = 1; i < writer.count; ++i) {
        const Edge edge = out[i];
        std::size_t j = i;
        for (; j > 0 && out[j - 1].frame > edge.frame; --j) {
            out[j] = out[j - 1];
        }
        out[j] = edge;
    }
    placeWaitingReset(frames, writer);
    return writer.count;
}

void LiveClock::placeWaitingReset(std::int32_t frames, Writer& writer) noexcept {
    if (!resetWaiting) {
        return;
    }
    std::size_t rise = 0;
    while (rise < writer.count && writer.out[rise].kind != Edge::ClockHigh) {
        ++rise;
    }
    if (rise == writer.count || writer.count == writer.capacity) {
        return; // no step in this period (or no room): it waits for the next
    }
    resetWaiting = false;
    const std::int32_t frame = writer.out[rise].frame;
    std::copy_backward(writer.out + rise, writer.out + writer.count, writer.out + writer.count + 1);
    writer.out[rise] = {Edge::ResetHigh, frame};
    ++writer.count;
    // Low again a frame later: in one group the two would cancel.
    if (frame + 1 >= frames) {
        addPending(Edge::ResetLow, frame + 1 - frames);
        return;
    }
    if (writer.count == writer.capacity) {
        return;
    }
    std::size_t at = rise + 1;
    while (at < writer.count && writer.out[at].frame <= frame + 1) {
        ++at;
    }
    std::copy_backward(writer.out + at, writer.out + writer.count, writer.out + writer.count + 1);
    writer.out[at] = {Edge::ResetLow, frame + 1};
    ++writer.count;
}

// The edges of frames [from, until) of the period that starts at start
// (counted from the first period); an edge already past comes at from.
void LiveClock::internalPeriod(std::int64_t start, std::int32_t from, std::int32_t until, Writer& writer) {
    for (;;) {
        const std::int64_t edge = clockHigh ? schedule->fall(nextFall) : schedule->rise(nextRise);
        if (edge >= start + until) {
            return;
        }
        const auto frame = static_cast<std::int32_t>(std::max<std::int64_t>(edge - start, from));
        if (clockHigh) {
            addFall(frame, writer);
            ++nextFall;
        } else {
            addRise(nextRise++, frame, writer);
        }
        clockHigh = !clockHigh;
    }
}

void LiveClock::addRise(std::int64_t step, std::int32_t frame, Writer& writer) {
    if (settings.barEdges && schedule->startsBar(step)) {
        writer.add(Edge::BarHigh, frame);
        barHigh = true;
    }
    writer.add(Edge::ClockHigh, frame);
}

void LiveClock::addFall(std::int32_t frame, Writer& writer) {
    writer.add(Edge::ClockLow, frame);
    if (barHigh) {
        writer.add(Edge::BarLow, frame);
        barHigh = false;
    }
}

bool LiveClock::relocated(const Transport& transport) const {
    if (!wasRolling) {
        return true; // started
    }
    if (!transport.serverFrame) {
        return transport.frame != expectedFrame;
    }
    // Lost periods move the server's clock on, and the transport by as much
    // or less (at small periods a server may count cycles it did not roll the
    // transport through); a relocation moves the transport back, or on by more.
    // A client late enough to read the transport after the next cycle began,
    // and the server's clock before, sees the transport one period ahead: no
    // relocation either (a real one of under a period changes no step).
    const std::int64_t transportJump = transport.frame - expectedFrame;
    const std::int64_t serverJump = *transport.serverFrame - expectedServerFrame;
    const std::int64_t period = expectedFrame - lastPeriodStart;
    return serverJump >= 0 ? transportJump < 0 || transportJump > serverJump + period : transportJump != serverJump;
}

double LiveClock::transportBeat(const Transport& transport, double bpm, bool moved) {
    const double framesPerBeat = settings.sampleRate * 60.0 / bpm;
    if (!transport.beat) {
        return static_cast<double>(transport.frame) / framesPerBeat;
    }
    // A master's beat comes in whole ticks, cut down to one: taken where
    // the transport starts, moves or changes tempo, where it is ahead of
    // what is counted (the count then climbs to the true beat within a
    // few periods) and where it lags by more than a tick (a master whose
    // first beat lagged a period, say); counted on in frames from there,
    // so steps keep their exact spacing.
    const double counted = anchorBeat + static_cast<double>(transport.frame - anchorFrame) / framesPerBeat;
    const double drift = transport.tick ? *transport.tick + tolerance : 1.0 / 64;
    const bool ahead = *transport.beat > counted + tolerance;
    const bool behind = counted - *transport.beat > drift;
    if (moved || bpm != anchorBpm || ahead || behind) {
        anchorFrame = transport.frame;
        anchorBeat = *transport.beat;
        anchorBpm = bpm;
    }
    return anchorBeat + static_cast<double>(transport.frame - anchorFrame) / framesPerBeat;
}

void LiveClock::transportPeriod(std::int32_t frames, const Transport& transport, Writer& writer) {
    if (!transport.rolling) {
        if (clockHigh) {
            addFall(0, writer); // stopping ends the sounding note
            clockHigh = false;
        }
        // A step chosen while stopped is the one the transport starts with.
        for (std::size_t c = 0; c < changeCount; ++c) {
            switchStep(changes[c].index, 0, 0, &writer);
        }
        changeCount = 0;
        wasRolling = false;
        return;
    }
    const double bpm = transport.bpm.value_or(settings.bpm);
    const double framesPerBeat = settings.sampleRate * 60.0 / bpm;
    if (settings.barBeats > 0 && transport.barBeats && *transport.barBeats > 0 && *transport.barBeats != barBeats) {
        barBeats = *transport.barBeats; // the master's meter
        for (ClockSchedule& each : schedules) {
            each.restartEveryBar(barBeats);
        }
    }
    const bool moved = relocated(transport);
    const double from = transportBeat(transport, bpm, moved);
    if (moved) {
        // Started or moved: the pattern begins again, on the beat.
        if (clockHigh) {
            addFall(0, writer);
            clockHigh = false;
        }
        // Low again a frame later: in one group the two would cancel.
        writer.add(Edge::ResetHigh, 0);
        writer.add(Edge::ResetLow, std::min(1, frames - 1));
    }
    wasRolling = true;
    lastPeriodStart = transport.frame;
    expectedFrame = transport.frame + frames;
    expectedServerFrame = transport.serverFrame.value_or(0) + frames;
    // Up to each change of step, then on from it.
    std::int32_t segment = 0;
    for (std::size_t c = 0; c <= changeCount; ++c) {
        const std::int32_t until = c < changeCount ? std::clamp(changes[c].frame, segment, frames) : frames;
        stepsInBeats(from, from + segment / framesPerBeat, from + until / framesPerBeat, framesPerBeat, frames, writer);
        if (c < changeCount) {
            switchStep(changes[c].index, 0, until, &writer);
        }
        segment = until;
    }
    changeCount = 0;
}

void LiveClock::stepsInBeats(double origin, double from, double to, double framesPerBeat, std::int32_t frames,
                             Writer& writer) {
    const double step = schedule->step();
    const auto frameOf = [&](double beat) {
        return static_cast<std::int32_t>(
            std::clamp<double>(std::llround((beat - origin) * framesPerBeat), 0, frames - 1));
    };
    for (std::int64_t k = schedule->stepAt(from) - 1; schedule->beatOf(k) < to; ++k) {
        const double rise = schedule->beatOf(k);
        const double fall = std::min(rise + settings.gate * step, schedule->beatOf(k + 1) - tolerance);
        if (rise >= from - tolerance && rise < to - tolerance) {
            if (clockHigh) {
                addFall(frameOf(rise), writer);
            }
            addRise(k, frameOf(rise), writer);
            clockHigh = true;
        }
        if (clockHigh && fall >= from - tolerance && fall < to - tolerance) {
            addFall(frameOf(fall), writer);
            clockHigh = false;
        }
    }
}

void LiveClock::songPosition(int sixteenths, std::int32_t frame) noexcept {
    if (clockHigh) {
        addPending(Edge::ClockLow, frame);
        clockHigh = false;
    }
    fallTick.reset();
    ticks = static_cast<std::int64_t>(sixteenths) * 6; // six clocks a sixteenth
    // The first step at or after the position: the steps stay on the song's beats.
    const auto riseTick = [&](std::int64_t k) { return schedule->beatOf(k) * ticksPerQuarter; };
    std::int64_t k = std::max<std::int64_t>(
        0, static_cast<std::int64_t>(static_cast<double>(ticks) / (schedule->step() * ticksPerQuarter)) - 1);
    while (riseTick(k) < static_cast<double>(ticks) - tolerance) {
        ++k;
    }
    midiStep = k;
}

void LiveClock::resetAt(std::int32_t frame) noexcept {
    addPending(Edge::ResetHigh, frame);
    addPending(Edge::ResetLow, frame + 1); // in one group the two would cancel
}

void LiveClock::addPending(Edge::Kind kind, std::int32_t frame) noexcept {
    if (pendingCount < maxPending) {
        pending[pendingCount++] = {kind, frame};
    }
}

void LiveClock::midiClock(std::uint8_t status, std::int32_t frame) noexcept {
    const auto add = [&](Edge::Kind kind, std::int32_t at) { addPending(kind, at); };
    switch (status) {
    case midi1::status::start: // from the top, on the next clock
        toldWhere = true;
        if (clockHigh) {
            add(Edge::ClockLow, frame);
            clockHigh = false;
        }
        resetAt(frame);
        running = true;
        ticks = 0;
        midiStep = 0;
        fallTick.reset();
        break;
    case midi1::status::resume: // Continue: where it stopped, or where a Song Position Pointer put it
        toldWhere = true;
        running = true;
        break;
    case midi1::status::stop: // the sounding note ends
        toldWhere = true;
        running = false;
        if (clockHigh) {
            add(Edge::ClockLow, frame);
            clockHigh = false;
        }
        break;
    case midi1::status::timingClock: {
        if (!running && !toldWhere) {
            midiClock(midi1::status::start, frame); // its Start came before this run did
        }
        if (!running) {
            break;
        }
        const auto tick = static_cast<double>(ticks++);
        if (clockHigh && fallTick && tick >= *fallTick - tolerance) {
            add(Edge::ClockLow, frame);
            clockHigh = false;
        }
        const double stepTicks = schedule->step() * ticksPerQuarter;
        const auto riseTick = [&](std::int64_t k) { return schedule->beatOf(k) * ticksPerQuarter; };
        if (tick >= riseTick(midiStep) - tolerance) {
            // Steps shorter than a clock start on the clock that passes them.
            while (riseTick(midiStep + 1) <= tick + tolerance) {
                ++midiStep;
            }
            if (clockHigh) {
                add(Edge::ClockLow, frame);
            }
            add(Edge::ClockHigh, frame);
            clockHigh = true;
            fallTick = riseTick(midiStep) + std::max(settings.gate * stepTicks, 1.0);
            ++midiStep;
        }
        break;
    }
    default: break;
    }
}
