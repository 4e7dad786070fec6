// What is checked before a job begins: that its folder exists, and that its files will fit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ccapi/client.h"
#include "export/job.h"
#include "shell/command_error.h"

namespace orvi::exporter {

// Creates the folder with its parents; nothing is written to test it. The space is checked only for
// at most 200 files, and only when the free space and all their sizes can be learnt.
Task<std::optional<shell::CommandError>> precheck(const ccapi::CameraClient& client,
                                                  const std::string& folder, const Paths& paths);

// "1023 字节", "1.5 KB", "5.00 GB"
std::string format_size(std::uint64_t bytes);

}  // namespace orvi::exporter
