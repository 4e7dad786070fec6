// One picture for the large preview.
#pragma once

#include <string>

#include "session/session_client.h"
#include "shell/dispatcher.h"

namespace orvi::session {

// `kind` is "main" for the file itself or "display" for the camera's screen-sized JPEG. A picture
// of more than 32 MiB is NoPreview.
Task<CommandResult<shell::BinaryReply>> get_full_image(AppState& state, const std::string& path,
                                                       const std::string& kind);

}  // namespace orvi::session
