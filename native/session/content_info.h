// Size, date and play time of listed files.
#pragma once

#include <string>
#include <vector>

#include "session/session_client.h"

namespace orvi::session {

// One item for each path, all null for a path that cannot be read. Fails only when none could be
// read and the connection was lost. The rotations go into the state's cache, for the thumbnails.
Task<CommandResult<>> load_content_info(AppState& state, const std::vector<std::string>& paths);

}  // namespace orvi::session
