// The small picture of one file.
//
// The camera answers with a JPEG, or with the bare HEVC data of the file's thumbnail. To decode
// those we read how they are coded from the head of the file and wrap both into a HEIF file.
#pragma once

#include <string>

#include "session/session_client.h"
#include "shell/dispatcher.h"

namespace orvi::session {

Task<CommandResult<shell::BinaryReply>> get_thumbnail(AppState& state, const std::string& path);

}  // namespace orvi::session
