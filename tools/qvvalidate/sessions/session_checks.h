#pragma once

#include <functional>
#include <optional>
#include <string>

#include "tools/qvvalidate/check.h"
#include "tools/qvvalidate/sessions/output_check.h"
#include "tools/qvvalidate/sessions/session.h"
#include "tools/qvvalidate/sessions/session_player.h"

// Runs `each` over the run's sessions of one kind for every documented
// plugin; the first outcome that is no pass ends it. `each` answers an
// empty optional for a session it has nothing to say about.
struct SessionTally {
    int played = 0;
    int skipped = 0; // non-deterministic sessions
};
Outcome forEachSession(CheckContext& context, SessionKind kind,
                       const std::function<Outcome(const PluginDescription&, const Session&, SessionTally&)>& each,
                       const std::function<std::string(const SessionTally&)>& passed);

// "plugin \"id\", well-formed session 3 (seed N)": where a finding was made.
std::string whereIn(const PluginDescription& plugin, const Session& session);

// A fault of a played session as the check's failure, saying where; none: a pass.
Outcome faultOutcome(const PluginDescription& plugin, const Session& session, const std::optional<PlayFault>& fault);

// The plugin's MIDI outputs before `until` (-1: all) through a note tracker
// that knows where the session let keys go.
OutputNotes tracked(const PluginDescription& plugin, const Session& session, const std::vector<RenderedOutput>& outputs,
                    std::int64_t until);
// What sounds, or is held by a pedal, at the tracker's end.
std::vector<std::string> leftSounding(const OutputNotes& tracker);
// "the first (and 3 more)"
std::string firstAndCount(const std::vector<std::string>& left);

// The session with its tail stretched to 10 seconds at 48 kHz, what comes
// after the release (the all notes off of half of them) that much later:
// a plugin's own notes may outlast the keys, as a gate counted in time does.
Session withLongTail(const Session& session);
