// Structured logging. An event passes the filter of ORVI_LOG, becomes one redacted line on standard
// error and in the log file, and is remembered for the crash report.
//
//   logging::info(logging::kCommands, "列举一页完成", {{"page", page}, {"items", paths.size()}});
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string_view>

#include "log/event.h"

namespace orvi::logging {

// Targets, by which ORVI_LOG selects events.
inline constexpr std::string_view kApplication = "orvi_app_lib";
inline constexpr std::string_view kCommands = "orvi_app_lib::commands";
inline constexpr std::string_view kHttp = "orvi_ccapi::http";
inline constexpr std::string_view kRetry = "orvi_ccapi::retry";
inline constexpr std::string_view kDiscovery = "orvi_ccapi::discovery";
inline constexpr std::string_view kPanic = "orvi::panic";

// Installs the pipeline and routes the records of GLib, GTK and WebKit into it. Events before the
// first call are dropped; later calls do nothing.
void init();

// From now on lines also go to this file. A failure is explained on standard error.
bool attach_log_file(const std::filesystem::path& path);

// The application's log is kLogFileName in the "logs" folder of its data folder; the sink rotates
// it into the same name with kRotatedSuffix.
inline constexpr std::string_view kLogFileName = "orvi.log";
std::filesystem::path log_folder(const std::filesystem::path& data_folder);

using Fields = std::initializer_list<Field>;

void write(Level level, std::string_view target, std::string_view message, Fields fields = {});

inline void error(std::string_view target, std::string_view message, Fields fields = {}) {
  write(Level::Error, target, message, fields);
}
inline void warn(std::string_view target, std::string_view message, Fields fields = {}) {
  write(Level::Warn, target, message, fields);
}
inline void info(std::string_view target, std::string_view message, Fields fields = {}) {
  write(Level::Info, target, message, fields);
}
inline void debug(std::string_view target, std::string_view message, Fields fields = {}) {
  write(Level::Debug, target, message, fields);
}

}  // namespace orvi::logging
