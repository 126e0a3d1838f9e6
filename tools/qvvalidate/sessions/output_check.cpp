/*
 * Judges a plugin's output and words each finding for a report; an empty string means nothing was
 * found. outputFault takes one output at a time and hands the bytes of a MIDI pin to midiFault,
 * with hex quoting bytes in both. OutputNotes instead keeps state across the stream: see must get
 * the messages in output order, and sounding and pedalsDown then list what was never ended. The
 * keyReleased and keyStruck calls for a frame must come before see handles that frame, because see
 * looks them up at once.
 */
#include "tools/qvvalidate/sessions/output_check.h"

#include <algorithm>

#include <cstdio>

#include "midi/midi1.h"
#include "midi/ump.h"
#include "midi/well_formed.h"

std::string hex(std::span<const std::uint8_t> bytes, std::size_t shown) {
    std::string text;
    char digits[4];
    for (std::size_t i = 0; i < bytes.size() && i < shown; ++i) {
        // At most a space, two digits and the terminator, which fills the four chars exactly.
        std::snprintf(digits, sizeof digits, "%s%02X", i == 0 ? "" : " ", bytes[i]);
        text += digits;
    }
    // With the limit at 24, 24 bytes print whole and a 25th turns into " ...". allBytes is the
    // largest size_t, so it never cuts.
    if (bytes.size() > shown) {
        text += " ...";
    }
    return text;
}

std::string midiFault(std::span<const std::uint8_t> bytes) {
    using gmpi::midi::MessageFault;
    const gmpi::midi::MessageCheck check = gmpi::midi::checkMessage(bytes);
    // The offset must lie inside the message, as subspan does not check it. The lambda therefore
    // runs only within the case whose fault vouches for that byte.
    const auto byteAt = [&](std::size_t at) { return hex(bytes.subspan(at, 1)); };
    switch (check.fault) {
    case MessageFault::none: return {};
    case MessageFault::empty: return "an empty MIDI message";
    case MessageFault::packetSize:
        // check.size is the length the type calls for, bytes.size() the one received: 40 90 3C
        // gives type 4, "8 bytes long, not 3".
        return "a packet of type " + std::to_string(bytes[0] >> 4) + " is " + std::to_string(check.size) +
               " bytes long, not " + std::to_string(bytes.size());
    case MessageFault::reservedPacketType: return "a packet of reserved type " + std::to_string(bytes[0] >> 4);
    case MessageFault::midi1PacketStatus:
        return "a MIDI 1.0 packet whose status " + byteAt(1) + " is no channel status";
    case MessageFault::midi1PacketData: return "a MIDI 1.0 packet with a data byte above 127";
    case MessageFault::midi2FieldPast7Bits:
        return "a MIDI 2.0 packet whose note or index " + hex(bytes.subspan(2, 2)) + " is past 7 bits";
    case MessageFault::exclusiveByteInside: return "system exclusive with the byte " + byteAt(check.at) + " inside";
    case MessageFault::exclusiveNotEnded: return "system exclusive not ended by F7";
    case MessageFault::noMessageStatus: return "the status byte " + byteAt(0) + " begins no message";
    case MessageFault::midi1Length:
        return "a message of status " + byteAt(0) + " is " + std::to_string(check.size) + " bytes long, not " +
               std::to_string(bytes.size());
    case MessageFault::dataAbove127: return "the data byte " + byteAt(check.at) + " is above 127";
    }
    // A fault without a case above still gets a non-empty text, since an empty one would pass the
    // message as well-formed.
    return "malformed";
}

// The checks run in order and the first to fail is the one reported; later ones rely on the
// earlier.
std::string outputFault(const PluginDescription& plugin, std::int32_t blockLength, std::int32_t previousTimestamp,
                        std::int32_t timestamp, std::int32_t pinId, std::span<const std::uint8_t> bytes) {
    // A block of 0 frames still has its start, where its events are.
    if (timestamp < 0 || timestamp >= std::max(blockLength, 1)) {
        return "timestamp " + std::to_string(timestamp) + " outside a block of " + std::to_string(blockLength);
    }
    // Equal timestamps pass, so several outputs may share a frame. The -1 given for the first
    // output cannot fail here, as negative timestamps are already turned away.
    if (timestamp < previousTimestamp) {
        return "timestamp " + std::to_string(timestamp) + " before the previous output's " +
               std::to_string(previousTimestamp);
    }
    // Must precede the lookup below, which uses pinId as an index into pins.
    if (pinId < 0 || pinId >= static_cast<std::int32_t>(plugin.pins.size())) {
        return "pin " + std::to_string(pinId) + ", which the document does not have";
    }
    const PinDescription& pin = plugin.pins[static_cast<std::size_t>(pinId)];
    if (pin.direction != PinDirection::Out) {
        return "pin " + std::to_string(pinId) + " (\"" + pin.name + "\"), an input";
    }
    switch (pin.datatype) {
    case PinDatatype::Midi:
        if (std::string fault = midiFault(bytes); !fault.empty()) {
            return "MIDI " + hex(bytes) + " on pin " + std::to_string(pinId) + ": " + fault;
        }
        return {};
    case PinDatatype::Bool:
        if (bytes.size() != 1 && bytes.size() != 4) {
            return "a bool of " + std::to_string(bytes.size()) + " bytes on pin " + std::to_string(pinId);
        }
        return {};
    case PinDatatype::Int: {
        if (bytes.empty() || bytes.size() > 4) {
            return "an int of " + std::to_string(bytes.size()) + " bytes on pin " + std::to_string(pinId);
        }
        // Without a list of choices every value is acceptable, so only the size counts.
        if (pin.choices.empty()) {
            return {};
        }
        // Bytes not sent stay zero, so a short value is not sign-extended: a lone FF reads as 255,
        // while FF FF FF FF reads as -1. 2C 01 gives 0x2C + 0x100 = 300.
        std::uint32_t word = 0; // little-endian, as the record carries it
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            word |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
        }
        const auto value = static_cast<std::int32_t>(word);
        const bool listed = std::any_of(pin.choices.begin(), pin.choices.end(),
                                        [&](const PinChoice& choice) { return choice.value == value; });
        if (!listed) {
            return "the value " + std::to_string(value) + " on pin " + std::to_string(pinId) + " (\"" + pin.name +
                   "\"), which is none of its " + std::to_string(pin.choices.size()) + " choices";
        }
        return {};
    }
    }
    // Pins of any other datatype pass with no check of their bytes.
    return {};
}

namespace {

// Groups and channels count from 0 in the code and from 1 in the text; the note number is printed
// unchanged.
std::string noteName(int group, int channel, int note) {
    return "note " + std::to_string(note) + " on channel " + std::to_string(channel + 1) + " (group " +
           std::to_string(group + 1) + ")";
}

} // namespace

// The MIDI is read by the MIDI layer's tracker; this adds the frames and the
// words. A note-off for a pitch not sounding is an oddity unless the host let
// that key go at that frame: a plugin that passes notes through passes the
// note-off of a key whose note-on it kept, as the arpeggiator does when Mode
// changes to Off.
void OutputNotes::see(std::int64_t frame, std::span<const std::uint8_t> bytes) {
    using Change = gmpi::midi::NoteTracker::Change;
    const gmpi::midi::NoteTracker::Seen seen = tracker.follow(bytes);
    const Key key{seen.group, seen.channel, seen.note};
    const gmpi::midi::message_view message(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    // A MIDI 1.0 velocity is the top 7 of the 16 bits: 0x01FF >> 9 is 0, 0x0200 >> 9 is 1. Only
    // the first such note-on is kept.
    if (silentNoteOn.empty() && seen.change == Change::noteOn && gmpi::midi::isChannelVoice64(message) &&
        gmpi::midi::velocityOf(message) < 0x0200) {
        char velocity[8];
        std::snprintf(velocity, sizeof velocity, "%04X", gmpi::midi::velocityOf(message));
        silentNoteOn = "a MIDI 2.0 note-on for " + noteName(seen.group, seen.channel, seen.note) + " at frame " +
                       std::to_string(frame) + " with the velocity 0x" + velocity +
                       ", which a MIDI 1.0 receiver takes for 0: a note-off downstream";
    }
    // Keyed by pitch alone, so a message on another channel or group replaces the entry. Stray and
    // repeated messages count too, which lets sounding show where a lost note-off went.
    if (seen.change == Change::noteOn || seen.change == Change::secondNoteOn || seen.change == Change::noteOff ||
        seen.change == Change::strayNoteOff) {
        lastFor[seen.note] = {seen.change == Change::noteOn || seen.change == Change::secondNoteOn, key, frame};
    }
    switch (seen.change) {
    case Change::noteOn: notes.emplace(key, frame); break;
    case Change::secondNoteOn:
        // Excused only at the very frame of the host's own strike, and in any group, as struck
        // holds none. The entry in notes keeps the frame of the first note-on.
        if (!struck.contains({frame, seen.channel, seen.note})) {
            odd("a second note-on for " + noteName(seen.group, seen.channel, seen.note) + " at frame " +
                std::to_string(frame) + ", sounding since frame " + std::to_string(notes[key]));
        }
        break;
    case Change::noteOff: notes.erase(key); break;
    case Change::strayNoteOff:
        if (!released.contains({frame, seen.channel, seen.note})) {
            odd("a note-off for " + noteName(seen.group, seen.channel, seen.note) + " at frame " +
                std::to_string(frame) + ", not sounding");
        }
        break;
    case Change::allNotesOff:
        // Clears just this channel of this group; pedals are left as they were.
        std::erase_if(notes, [&](const auto& entry) {
            return std::get<0>(entry.first) == seen.group && std::get<1>(entry.first) == seen.channel;
        });
        break;
    // emplace leaves an existing entry alone, so the frame stays that of the first press.
    case Change::pedalDown: pedals.emplace(std::pair{int{seen.group}, int{seen.channel}}, frame); break;
    case Change::pedalUp: pedals.erase({seen.group, seen.channel}); break;
    case Change::none: break;
    }
}

void OutputNotes::odd(std::string what) {
    // Every oddity is counted, but only the first keeps its text.
    if (oddityCount++ == 0) {
        oddity = std::move(what);
    }
}

std::vector<std::string> OutputNotes::sounding() const {
    std::vector<std::string> lines;
    for (const auto& [key, frame] : notes) {
        std::string line = noteName(std::get<0>(key), std::get<1>(key), std::get<2>(key)) + ", on since frame " +
                           std::to_string(frame);
        const auto last = lastFor.find(std::get<2>(key));
        // Adds nothing when the pitch's last message is this very note-on. A note struck at 300
        // and again at 900 differs in frame, so the line also names the note-on at 900.
        if (last != lastFor.end() && (last->second.key != key || last->second.frame != frame)) {
            const auto& [group, channel, note] = last->second.key;
            line += "; its last output for note " + std::to_string(note) + ", a " +
                    (last->second.noteOn ? "note-on" : "note-off") + " on channel " + std::to_string(channel + 1) +
                    " (group " + std::to_string(group + 1) + ") at frame " + std::to_string(last->second.frame);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<std::string> OutputNotes::pedalsDown() const {
    std::vector<std::string> lines;
    // The key is group first, then channel, the reverse of the order in the text.
    for (const auto& [key, frame] : pedals) {
        lines.push_back("hold pedal on channel " + std::to_string(key.second + 1) + " (group " +
                        std::to_string(key.first + 1) + "), down since frame " + std::to_string(frame));
    }
    return lines;
}
