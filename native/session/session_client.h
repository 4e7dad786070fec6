// How commands reach the session's camera, and how its errors become theirs.
#pragma once

#include <string>

#include "ccapi/client.h"
#include "shell/app_state.h"
#include "shell/command_error.h"

namespace orvi::session {

using shell::AppState;
using shell::CommandError;
using shell::CommandErrorKind;
using shell::CommandResult;

struct SessionClient {
  ccapi::CameraClient client;
  std::string access_url;  // the key of the capability cache
};

// A client with connections of its own.
CommandResult<ccapi::CameraClient> build_own_client(const std::string& access_url,
                                                    const ccapi::ClientTimeouts& timeouts = {});

// The same for the session's camera; NotConnected when there is none.
CommandResult<ccapi::CameraClient> own_session_client(AppState& state,
                                                      const ccapi::ClientTimeouts& timeouts);

// The one client that all browsing commands share; rebuilt when the camera's address changes.
CommandResult<SessionClient> camera_client(AppState& state);

// The camera error's display text under the given kind.
CommandError command_error(CommandErrorKind kind, const ccapi::CameraError& error);

// The same, but a lost connection is ConnectionFailed, which makes the page reconnect.
CommandError lost_or(CommandErrorKind otherwise, const ccapi::CameraError& error);

// Paths come from the page and from the camera, and we append our own query to them. One that
// does not begin with "/", or holds a space, a control byte or a query of its own, could change
// what is asked, so it is refused before anything is sent.
ccapi::CameraResult<std::string> sendable_path(std::string path);

}  // namespace orvi::session
