// Finding cameras and making one of them the session's.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ccapi/discovery.h"
#include "session/session_client.h"

namespace orvi::session {

using Discover = std::function<Task<ccapi::discovery::Cameras>(Duration time_limit)>;

// Searches for 1 to 6,000 ms and remembers what it found for connect_camera.
Task<CommandResult<>> discover_cameras(AppState& state, const Discover& discover,
                                       std::optional<std::uint64_t> timeout_ms);

// Answers the camera's device status. Until the camera has answered its capability query, the
// session stays as it was.
Task<CommandResult<>> connect_camera(AppState& state, const Discover& discover,
                                     const std::string& udn);

}  // namespace orvi::session
