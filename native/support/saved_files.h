// Files that the support tools write for the user: where they go, how they are named, and the
// reply that tells the page where one went.
//
// A file goes to the caller's explicit path when there is one, else into the Downloads folder of
// the user's profile under a name that carries the UTC time of the moment it was made. Two files of
// one kind made within one second get the same name, and the later replaces the earlier.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "shell/command_error.h"

namespace orvi::support {

using shell::CommandError;
using shell::CommandErrorKind;
using shell::CommandResult;

// USERPROFILE when it is set, else HOME; none when neither is set or the one taken is empty. Its
// "Downloads" folder when that is a directory (a link to one counts), else the profile folder.
std::optional<std::filesystem::path> downloads_dir();

// "2031-03-07T08:05:09Z": whole seconds, a year of at least four digits; a time before 1970
// counts as 1970-01-01T00:00:00Z.
std::string utc_timestamp(
    std::chrono::system_clock::time_point at = std::chrono::system_clock::now());
std::string format_utc_seconds(std::uint64_t seconds_since_1970);

// The time stamp with every ":" replaced by "-", which every file system accepts in a name.
std::string file_name_time(std::string_view timestamp);

// "<prefix><time><suffix>", with the file-name form of the time at the moment it is called.
std::function<std::string()> timed_name(std::string prefix, std::string suffix);

// Writes the bytes to `explicit_path` (creating or replacing the file, no folder is made), or else
// into downloads_dir() under the name that `make_name` gives. Answers the path written; every
// failure is a CommandError of `kind`, with the system's text for an I/O error.
CommandResult<std::string> save_output_file(std::string_view bytes,
                                            const std::optional<std::string>& explicit_path,
                                            const std::function<std::string()>& make_name,
                                            CommandErrorKind kind);

// The reply {"path": path} of the commands that save a file.
Json write_saved_path(const std::string& path);

}  // namespace orvi::support
