// What has changed on the camera: battery, cards, files.
#pragma once

#include <optional>

#include "session/session_client.h"

namespace orvi::session {

// A long poll of 200 to 30,000 ms, after which the camera's event state is released.
// `probe_limit` bounds the capability query before it.
Task<CommandResult<>> watch_events(AppState& state, Duration probe_limit,
                                   std::optional<std::uint64_t> hold_ms);

// One short read, all of it within `probe_limit`. The page also uses it to see whether the camera
// is still there.
Task<CommandResult<>> poll_events(AppState& state, Duration probe_limit);

}  // namespace orvi::session
