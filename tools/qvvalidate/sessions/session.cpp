#include "tools/qvvalidate/sessions/session.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <random>

#include "midi/midi1.h"
#include "midi/ump.h"
#include "module/host_event.h"
#include "module/pin_codes.h"

namespace {

using Random = std::mt19937_64;

std::int64_t draw(Random& random, std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(random);
}
bool chance(Random& random, double p) { return std::uniform_real_distribution<double>(0, 1)(random) < p; }

constexpr std::int32_t valueType = static_cast<std::int32_t>(MpEventType::PinValue);
constexpr std::int32_t midiType = static_cast<std::int32_t>(MpEventType::Midi);

ScheduledEvent value(std::int64_t frame, std::int32_t pin, std::int32_t v, std::int32_t size = 4) {
    std::vector<std::uint8_t> bytes(4);
    for (int i = 0; i < 4; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
    }
    bytes.resize(static_cast<std::size_t>(std::clamp(size, 0, 4)));
    return {frame, valueType, pin, size, false, std::span<const std::uint8_t>(bytes)};
}

ScheduledEvent midi(std::int64_t frame, std::int32_t pin, std::vector<std::uint8_t> bytes, bool byPointer = false) {
    const auto size = static_cast<std::int32_t>(bytes.size());
    return {frame, midiType, pin, size, byPointer || size > 8, std::span<const std::uint8_t>(bytes)};
}

// How a key travels, kept for its whole life: a key struck in one form and
// let go in another would blame a plugin that reads only one of them.
enum class KeyForm { Midi1, Midi2Packet, Midi1Packet };

struct Key {
    std::int32_t pin;
    std::uint8_t channel;
    std::uint8_t note;
    KeyForm form = KeyForm::Midi1;
    std::uint8_t group = 0; // of a packet
};

// A new key's form: MIDI 1.0 bytes mostly, else a MIDI 2.0 packet in any
// group, or MIDI 1.0 in a 32-bit packet.
Key newKey(Random& random, std::int32_t pin, std::uint8_t channel, std::uint8_t note) {
    const double roll = std::uniform_real_distribution<double>(0, 1)(random);
    const KeyForm form = roll < 0.6 ? KeyForm::Midi1 : roll < 0.9 ? KeyForm::Midi2Packet : KeyForm::Midi1Packet;
    const auto group =
        static_cast<std::uint8_t>(form == KeyForm::Midi1 || chance(random, 0.5) ? 0 : draw(random, 1, 15));
    return {pin, channel, note, form, group};
}

// The key's note-on or note-off in its form; a MIDI 1.0 note-off is as often
// a note-on of velocity 0, in bytes or in a packet.
std::vector<std::uint8_t> noteMessage(Random& random, bool on, const Key& key, std::uint8_t velocity) {
    using namespace gmpi::midi1;
    const Channel channel(key.channel);
    if (key.form == KeyForm::Midi2Packet) {
        const auto velocity16 = static_cast<std::uint32_t>(velocity) << 25 | (on ? 0x01FF0000u : 0u);
        const gmpi::midi::Packet64 packet =
            gmpi::midi::makeChannelVoice(on ? gmpi::midi::status::noteOn : gmpi::midi::status::noteOff, key.note, 0,
                                         velocity16, channel, gmpi::midi::Group(key.group));
        return {packet.bytes.begin(), packet.bytes.end()};
    }
    const Message message =
        on ? makeNoteOn(key.note, velocity, channel)
           : (chance(random, 0.5) ? makeNoteOff(key.note, velocity, channel) : makeNoteOn(key.note, 0, channel));
    if (key.form == KeyForm::Midi1Packet) {
        return {static_cast<std::uint8_t>(0x20 | key.group), message.bytes[0], message.bytes[1], message.bytes[2]};
    }
    return {message.bytes.begin(), message.bytes.begin() + message.size};
}

std::vector<std::uint8_t> controlChange(std::uint8_t channel, std::uint8_t controller, std::uint8_t v) {
    const gmpi::midi1::Message message = gmpi::midi1::makeControlChange(controller, v, gmpi::midi::Channel(channel));
    return {message.bytes.begin(), message.bytes.begin() + message.size};
}

// Malformed MIDI on a MIDI pin: case 0 to 13 of the junk table.
void addMalformedMidi(Random& random, std::int64_t which, std::int32_t midiPin, std::int64_t frame,
                      std::vector<ScheduledEvent>& events) {
    switch (which) {
    case 0: events.push_back(midi(frame, midiPin, {0x90, 0x3C, 0x40, 0x3E, 0x40})); break; // running status
    case 1: events.push_back(midi(frame, midiPin, {0x3C, 0x40})); break;                   // no status
    case 2: events.push_back(midi(frame, midiPin, {0x90, 0x3C})); break;                   // cut short
    case 3: events.push_back(midi(frame, midiPin, {0x90})); break;
    case 4: events.push_back(midi(frame, midiPin, {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}, true)); break;
    case 5: {
        std::vector<std::uint8_t> message(300, 0x11);
        message.front() = 0xF0;
        if (chance(random, 0.5)) {
            message.back() = 0xF7; // else never terminated
        }
        events.push_back(midi(frame, midiPin, message, true));
        break;
    }
    case 6: events.push_back(midi(frame, midiPin, {0x90, 0xBC, 0xC0})); break;       // data bytes above 127
    case 7: events.push_back(midi(frame, midiPin, {0x40, 0x90, 0x3C})); break;       // a packet cut short
    case 8: events.push_back(midi(frame, midiPin, {0x20, 0x90, 0x3C, 0x40})); break; // MIDI 1.0 in a packet
    case 9:
        events.push_back(midi(frame, midiPin, {0x00, 0x00, 0x90, 0x40, 0x00, 0x00, 0x3C, 0x90}));
        break; // other byte order
    case 10: { // sizes in the record that say more than it holds, no pointer
        ScheduledEvent event{frame,   midiType,
                             midiPin, static_cast<std::int32_t>(draw(random, 9, 24)),
                             false,   {0x90, 0x3C, 0x40, 0, 0, 0, 0, 0}};
        events.push_back(event);
        break;
    }
    case 11: events.push_back({frame, midiType, midiPin, 0, chance(random, 0.5), {}}); break; // empty
    case 12: events.push_back(midi(frame, midiPin, {static_cast<std::uint8_t>(draw(random, 0xF1, 0xFF))})); break;
    case 13: events.push_back(midi(frame, midiPin, {0x99, 0x3C, 0x40, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})); break;
    default: break;
    }
}

// Universal MIDI Packets of the right size with fields out of range: what
// MIDI 1.0 cannot carry, or the packet's type does not define: case 22 on.
void addOutOfRangePacket(Random& random, std::int64_t which, std::int32_t midiPin, std::int64_t frame,
                         std::vector<ScheduledEvent>& events) {
    const auto group = static_cast<std::uint8_t>(draw(random, 0, 15));
    switch (which) {
    case 22: // a MIDI 2.0 note-on for note 200, in any group
        events.push_back(midi(frame, midiPin, {static_cast<std::uint8_t>(0x40 | group), 0x90, 200, 0, 0x80, 0, 0, 0}));
        break;
    case 23: // a MIDI 2.0 channel voice status that is reserved (7)
        events.push_back(
            midi(frame, midiPin, {static_cast<std::uint8_t>(0x40 | group), 0x70, 0x3C, 0, 0xFF, 0xFF, 0, 0}));
        break;
    case 24: { // reserved message types, each at its size
        static constexpr std::uint8_t reserved[] = {0x6, 0x7, 0x8, 0x9, 0xA, 0xB, 0xC, 0xE};
        const std::uint8_t type = reserved[draw(random, 0, 7)];
        std::vector<std::uint8_t> packet(static_cast<std::size_t>(gmpi::midi::umpSize(type)), 0x55);
        packet[0] = static_cast<std::uint8_t>(type << 4 | group);
        events.push_back(midi(frame, midiPin, packet));
        break;
    }
    default: // MIDI 1.0 in a packet with a status that is no channel status, or data above 127
        events.push_back(
            midi(frame, midiPin,
                 chance(random, 0.5)
                     ? std::vector<std::uint8_t>{static_cast<std::uint8_t>(0x20 | group), 0x30, 0x3C, 0x40}
                     : std::vector<std::uint8_t>{static_cast<std::uint8_t>(0x20 | group), 0x90, 0xBC, 0xC0}));
        break;
    }
}

// Events for pins that do not exist, of types that do not exist, on the
// wrong kind of pin, of the wrong size or out of range: case 14 on.
void addMisdirected(Random& random, std::int64_t which, std::int32_t pinCount, std::int32_t midiPin,
                    const std::vector<const PinDescription*>& values, std::int64_t frame,
                    std::vector<ScheduledEvent>& events) {
    switch (which) {
    case 14: // a pin that does not exist
        events.push_back(value(frame,
                               chance(random, 0.5) ? -1 : pinCount + static_cast<std::int32_t>(draw(random, 0, 1000)),
                               static_cast<std::int32_t>(draw(random, INT_MIN, INT_MAX))));
        break;
    case 15: { // a type that does not exist
        static constexpr std::int32_t types[] = {0, 1, 99, 105, 200, -1, INT_MAX};
        ScheduledEvent event = value(frame, static_cast<std::int32_t>(draw(random, 0, std::max(pinCount - 1, 0))), 1);
        event.type = types[draw(random, 0, 6)];
        events.push_back(event);
        break;
    }
    case 16: // MIDI on a value pin, a value on a MIDI pin
        if (!values.empty()) {
            events.push_back(midi(frame, values.front()->id, {0x90, 0x3C, 0x40}));
        }
        events.push_back(value(frame, midiPin, 1));
        break;
    case 17: // value sizes other than four
        if (!values.empty()) {
            events.push_back(value(
                frame,
                values[static_cast<std::size_t>(draw(random, 0, static_cast<std::int64_t>(values.size()) - 1))]->id,
                static_cast<std::int32_t>(draw(random, 0, 255)), static_cast<std::int32_t>(draw(random, 0, 3))));
        }
        break;
    default: // values out of range: enums past their list, bools other than 0 and 1
        if (!values.empty()) {
            const PinDescription& pin =
                *values[static_cast<std::size_t>(draw(random, 0, static_cast<std::int64_t>(values.size()) - 1))];
            static constexpr std::int32_t wild[] = {-1, 2, 255, 256, 1000, INT_MAX, INT_MIN, -128};
            std::int32_t v = wild[draw(random, 0, 7)];
            if (pin.datatype == PinDatatype::Int && !pin.choices.empty() && chance(random, 0.5)) {
                int largest = pin.choices.front().value;
                for (const PinChoice& choice : pin.choices) {
                    largest = std::max(largest, choice.value);
                }
                v = largest + 1;
            }
            events.push_back(value(frame, pin.id, v));
        }
        break;
    }
}

// Malformed MIDI and out-of-range or misdirected events: a table of what
// hosts and cables get wrong.
void addJunk(Random& random, const PluginDescription& plugin, std::int64_t frame, std::vector<ScheduledEvent>& events) {
    const auto pinCount = static_cast<std::int32_t>(plugin.pins.size());
    std::vector<std::int32_t> midiIns;
    std::vector<const PinDescription*> values;
    for (const PinDescription& pin : plugin.pins) {
        if (pin.direction == PinDirection::In && pin.datatype == PinDatatype::Midi) {
            midiIns.push_back(pin.id);
        } else if (pin.direction == PinDirection::In) {
            values.push_back(&pin);
        }
    }
    const std::int32_t midiPin =
        midiIns.empty()
            ? 0
            : midiIns[static_cast<std::size_t>(draw(random, 0, static_cast<std::int64_t>(midiIns.size()) - 1))];
    const std::int64_t which = draw(random, 0, 25);
    if (which <= 13) {
        addMalformedMidi(random, which, midiPin, frame, events);
    } else if (which <= 21) {
        addMisdirected(random, which, pinCount, midiPin, values, frame, events);
    } else {
        addOutOfRangePacket(random, which, midiPin, frame, events);
    }
}

// The input pins by kind, each value pin with the default a host sends first.
struct InputPins {
    std::vector<const PinDescription*> bools, enums, midiIns;
};

InputPins inputPinsOf(const PluginDescription& plugin, std::vector<ScheduledEvent>& events) {
    InputPins pins;
    for (const PinDescription& pin : plugin.pins) {
        if (pin.direction != PinDirection::In) {
            continue;
        }
        if (pin.datatype == PinDatatype::Bool) {
            pins.bools.push_back(&pin);
        } else if (pin.datatype == PinDatatype::Int) {
            pins.enums.push_back(&pin);
        } else if (pin.datatype == PinDatatype::Midi) {
            pins.midiIns.push_back(&pin);
            continue;
        }
        events.push_back(value(0, pin.id, pin.initialValue()));
    }
    return pins;
}

void addEnumChanges(Random& random, const InputPins& pins, std::int64_t playing, bool enumsHeld,
                    std::vector<ScheduledEvent>& events) {
    for (const PinDescription* pin : pins.enums) {
        if (pin->choices.empty()) {
            continue;
        }
        auto pick = [&] {
            return pin
                ->choices[static_cast<std::size_t>(draw(random, 0, static_cast<std::int64_t>(pin->choices.size()) - 1))]
                .value;
        };
        if (enumsHeld) {
            events.push_back(value(draw(random, 0, 64), pin->id, pick()));
            continue;
        }
        for (std::int64_t frame = draw(random, 0, 4000); frame < playing; frame += draw(random, 2000, 20000)) {
            events.push_back(value(frame, pin->id, pick()));
        }
    }
}

void addBoolToggles(Random& random, const InputPins& pins, std::int64_t playing, bool dense,
                    std::vector<ScheduledEvent>& events) {
    // Bools toggle like clocks, each at a pace of its own, now and then
    // with the one-byte form.
    for (const PinDescription* pin : pins.bools) {
        const std::int64_t half = dense ? 32 : draw(random, 150, 6000);
        bool on = false;
        for (std::int64_t frame = draw(random, 0, half); frame < playing;
             frame += std::max<std::int64_t>(1, half + draw(random, -half / 4, half / 4))) {
            on = !on;
            events.push_back(value(frame, pin->id, on ? 1 : 0, chance(random, 0.1) ? 1 : 4));
        }
    }
}

// Messages of one and two bytes, as a keyboard and a host send them beside
// the keys: a program change, channel pressure, active sensing.
std::vector<std::uint8_t> shortMessage(Random& random, std::uint8_t channel) {
    switch (draw(random, 0, 2)) {
    case 0: return {static_cast<std::uint8_t>(0xC0 | channel), static_cast<std::uint8_t>(draw(random, 0, 127))};
    case 1: return {static_cast<std::uint8_t>(0xD0 | channel), static_cast<std::uint8_t>(draw(random, 0, 127))};
    default: return {0xFE};
    }
}

// All notes off and all sound off on every channel of one MIDI input: as
// MIDI 1.0 bytes, and as MIDI 2.0 packets to every other group, where keys
// of packets may sound.
void allNotesOffOn(std::int32_t pin, std::int64_t frame, std::vector<ScheduledEvent>& events) {
    for (std::uint8_t channel = 0; channel < 16; ++channel) {
        for (const std::uint8_t controller : {123, 120}) {
            events.push_back(midi(frame, pin, controlChange(channel, controller, 0)));
            for (std::uint8_t group = 1; group < 16; ++group) {
                const gmpi::midi::Packet64 packet =
                    gmpi::midi::makeChannelVoice(gmpi::midi::status::controlChange, controller, 0, 0,
                                                 gmpi::midi::Channel(channel), gmpi::midi::Group(group));
                events.push_back(midi(frame, pin, {packet.bytes.begin(), packet.bytes.end()}));
            }
        }
    }
}

// Answers the keys still held at the end. With `allNotesOffAt` (or -1), all
// notes off and all sound off there, after which the keys held are gone, as
// a host takes them to be, and playing goes on.
std::vector<Key> addKeys(Random& random, const InputPins& pins, std::int64_t playing, bool dense,
                         std::int64_t allNotesOffAt, std::vector<ScheduledEvent>& events) {
    // Keys, pedal and a few other messages on the MIDI inputs.
    std::vector<Key> held;
    const std::size_t mostHeld = dense ? 48 : 8;
    const std::uint8_t homeChannel = static_cast<std::uint8_t>(draw(random, 0, 15));
    for (const PinDescription* pin : pins.midiIns) {
        bool allNotesOffSent = allNotesOffAt < 0;
        for (std::int64_t frame = draw(random, 0, 500); frame < playing;
             frame += dense ? draw(random, 0, 2) : draw(random, 0, 3000)) {
            if (!allNotesOffSent && frame >= allNotesOffAt) {
                allNotesOffOn(pin->id, allNotesOffAt, events);
                std::erase_if(held, [&](const Key& k) { return k.pin == pin->id; });
                allNotesOffSent = true;
            }
            const std::uint8_t channel =
                chance(random, 0.8) ? homeChannel : static_cast<std::uint8_t>(draw(random, 0, 15));
            const double roll = std::uniform_real_distribution<double>(0, 1)(random);
            if (roll < 0.45 && held.size() < mostHeld) {
                const auto note = static_cast<std::uint8_t>(draw(random, 0, 127));
                const bool already = std::any_of(held.begin(), held.end(), [&](const Key& k) {
                    return k.pin == pin->id && k.channel == channel && k.note == note;
                });
                if (!already) {
                    held.push_back(newKey(random, pin->id, channel, note));
                    events.push_back(
                        midi(frame, pin->id,
                             noteMessage(random, true, held.back(), static_cast<std::uint8_t>(draw(random, 1, 127)))));
                }
            } else if (roll < (dense ? 0.6 : 0.85) && !held.empty()) {
                const auto which =
                    static_cast<std::size_t>(draw(random, 0, static_cast<std::int64_t>(held.size()) - 1));
                const Key key = held[which];
                if (chance(random, 0.15)) {
                    // A held key struck again while it sounds, as a keyboard sends a repeated note.
                    events.push_back(
                        midi(frame, key.pin,
                             noteMessage(random, true, key, static_cast<std::uint8_t>(draw(random, 1, 127)))));
                    continue;
                }
                held.erase(held.begin() + static_cast<std::ptrdiff_t>(which));
                events.push_back(midi(
                    frame, key.pin, noteMessage(random, false, key, static_cast<std::uint8_t>(draw(random, 0, 127)))));
            } else if (roll < 0.9) {
                events.push_back(midi(frame, pin->id, controlChange(channel, 64, chance(random, 0.5) ? 127 : 0)));
            } else if (roll < 0.95) {
                events.push_back(midi(frame, pin->id, shortMessage(random, channel)));
            } else {
                const auto bend = static_cast<std::uint16_t>(draw(random, 0, 16383));
                const gmpi::midi1::Message m =
                    chance(random, 0.5) ? gmpi::midi1::makePitchBend(bend, gmpi::midi::Channel(channel))
                                        : gmpi::midi1::makeControlChange(1, static_cast<std::uint8_t>(bend & 0x7F),
                                                                         gmpi::midi::Channel(channel));
                events.push_back(midi(frame, pin->id, {m.bytes.begin(), m.bytes.begin() + m.size}));
            }
        }
    }
    return held;
}

// While the keys still down stay down: every enum through its list, every
// bool both ways, so that a plugin whose note-offs follow a value instead
// of their note-on leaves a note sounding.
void addSweep(const InputPins& pins, std::int64_t from, std::int64_t until, std::vector<ScheduledEvent>& events) {
    std::int64_t changes = 0;
    for (const PinDescription* pin : pins.enums) {
        changes += static_cast<std::int64_t>(pin->choices.size());
    }
    changes += 2 * static_cast<std::int64_t>(pins.bools.size());
    const std::int64_t spacing = std::max<std::int64_t>(1, (until - from) / std::max<std::int64_t>(1, changes));
    std::int64_t frame = from;
    for (const PinDescription* pin : pins.enums) {
        for (const PinChoice& choice : pin->choices) {
            events.push_back(value(frame, pin->id, choice.value));
            frame += spacing;
        }
    }
    for (const PinDescription* pin : pins.bools) {
        for (const std::int32_t on : {1, 0}) {
            events.push_back(value(frame, pin->id, on));
            frame += spacing;
        }
    }
}

// Every pedal up and every bool low, and every key let go unless `keysStay`.
void addRelease(Random& random, const InputPins& pins, const std::vector<Key>& held, std::int64_t release,
                bool keysStay, std::vector<ScheduledEvent>& events) {
    if (!keysStay) {
        for (const Key& key : held) {
            events.push_back(midi(release, key.pin, noteMessage(random, false, key, 64)));
        }
    }
    for (const PinDescription* pin : pins.midiIns) {
        for (std::uint8_t channel = 0; channel < 16; ++channel) {
            events.push_back(midi(release, pin->id, controlChange(channel, 64, 0)));
        }
    }
    for (const PinDescription* pin : pins.bools) {
        events.push_back(value(release, pin->id, 0));
    }
}

// All notes off and all sound off on every channel of every MIDI input.
void addAllNotesOff(const InputPins& pins, std::int64_t frame, std::vector<ScheduledEvent>& events) {
    for (const PinDescription* pin : pins.midiIns) {
        allNotesOffOn(pin->id, frame, events);
    }
}

} // namespace

std::uint64_t sessionSeed(std::uint64_t runSeed, int index) {
    std::seed_seq sequence{static_cast<std::uint32_t>(runSeed), static_cast<std::uint32_t>(runSeed >> 32),
                           static_cast<std::uint32_t>(index)};
    std::uint32_t words[2];
    sequence.generate(words, words + 2);
    return static_cast<std::uint64_t>(words[0]) << 32 | words[1];
}

std::string Session::describe() const {
    const char* kindName = kind == SessionKind::WellFormed  ? "well-formed"
                           : kind == SessionKind::Malformed ? "malformed"
                           : kind == SessionKind::Dense     ? "dense"
                                                            : "all-notes-off";
    return std::string(kindName) + " session " + std::to_string(index) + " (seed " + std::to_string(seed) + ")";
}

Session makeSession(const PluginDescription& plugin, std::uint64_t seed, SessionKind kind, int index) {
    Random random(seed);
    Session session{seed, kind, 0, 0, {}, index};
    const bool dense = kind == SessionKind::Dense;
    const std::int64_t playing = dense ? 48000 : draw(random, 24000, 96000);
    session.releaseFrame = playing;
    session.length = playing + sessionTail;
    std::vector<ScheduledEvent>& events = session.events;

    const InputPins pins = inputPinsOf(plugin, events);
    // Half of the sessions hold each enum at one value throughout, so that
    // a choice that draws random numbers spoils only the sessions that use it.
    addEnumChanges(random, pins, playing, index % 2 == 0 && !dense, events);
    addBoolToggles(random, pins, playing, dense, events);
    // A quarter of the sessions send all notes off in the middle, and play on.
    const std::int64_t allNotesOffAt = !dense && index % 4 == 2 ? playing / 2 : -1;
    const std::vector<Key> held = addKeys(random, pins, playing, dense, allNotesOffAt, events);
    if (kind == SessionKind::Malformed) {
        for (std::int64_t frame = draw(random, 0, 300); frame < playing; frame += draw(random, 1, 1500)) {
            addJunk(random, plugin, frame, events);
        }
    }
    // The sessions whose enums change anyway end their playing with every value swept.
    const bool varied = index % 2 == 1 && !dense;
    if (varied) {
        addSweep(pins, playing - 4000, playing, events);
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const ScheduledEvent& a, const ScheduledEvent& b) { return a.frame < b.frame; });
    const bool keysStay = kind == SessionKind::AllNotesOff;
    addRelease(random, pins, held, playing, keysStay, events);
    // Half of the other sessions end with all notes off, well after the release.
    if (keysStay || varied) {
        session.allNotesOffFrame = keysStay ? playing : playing + sessionTail / 2;
        addAllNotesOff(pins, session.allNotesOffFrame, events);
    }
    return session;
}

std::vector<std::int32_t> blockPlan(std::int64_t length, std::int32_t fixed, std::uint64_t seed) {
    std::vector<std::int32_t> blocks;
    Random random(seed ^ 0x5bd1e995u);
    for (std::int64_t covered = 0; covered < length;) {
        std::int64_t block = fixed > 0 ? fixed : draw(random, 1, 4096);
        block = std::min(block, length - covered);
        blocks.push_back(static_cast<std::int32_t>(block));
        covered += block;
    }
    return blocks;
}
