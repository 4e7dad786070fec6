// Where log lines end up: standard error, then the log file once one is attached.
// A file that would grow past its limit is renamed to "<name>.1" (kRotatedSuffix) and begun anew.
// Output failures are swallowed: logging never fails its caller.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/file_descriptor.h"
#include "log/crash_safe_mutex.h"

namespace orvi::logging {

// What a full file's name gets when it is renamed.
inline constexpr std::string_view kRotatedSuffix = ".1";

class LogSink {
 public:
  static constexpr std::uint64_t kFileLimit = 2 * 1024 * 1024;

  // Creates missing folders and appends to what the file already holds.
  std::error_code attach(const std::filesystem::path& path);

  // Unbuffered, so there is nothing to flush. Allocates nothing: a signal handler may call it.
  void write(std::string_view line, Urgency urgency = Urgency::Normal);

 private:
  struct LogFile {
    std::string path;
    std::string rotated_path;
    FileDescriptor handle;
    std::uint64_t size;

    bool rotate();
  };

  CrashSafeMutex standard_error_mutex_;
  CrashSafeMutex mutex_;  // guards file_
  std::optional<LogFile> file_;
};

}  // namespace orvi::logging
