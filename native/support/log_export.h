// save_log_file: the older and the current log file of the application's log folder, put together
// into one file for the user to pass on.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/json.h"
#include "base/result.h"
#include "shell/command_error.h"

namespace orvi::support {

// The folder that the log sink writes into, or why it cannot be known.
using LogFolderResolver = std::function<Result<std::filesystem::path, std::runtime_error>()>;

// The two files byte for byte, "orvi.log.1" first; a line between them says where the older one
// ends. Either may be missing; LogFailed when there is nothing to export.
shell::CommandResult<std::string> gather_logs(const std::filesystem::path& folder);

// Answers {"path": the file written}, or LogFailed.
shell::CommandResult<Json> save_log_file(const LogFolderResolver& find_log_folder,
                                         const std::optional<std::string>& path);

}  // namespace orvi::support
