#include "log/sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/text.h"

namespace orvi::logging {
namespace {

FileDescriptor open_for_appending(const char* path) {
  return FileDescriptor(::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
}

std::uint64_t length_of(const FileDescriptor& file) {
  struct stat status;
  return ::fstat(file.get(), &status) == 0 ? status.st_size : 0;
}

}  // namespace

std::error_code LogSink::attach(const std::filesystem::path& path) {
  std::error_code error;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
  if (error) return error;
  FileDescriptor handle = open_for_appending(path.c_str());
  if (!handle) return last_system_error();

  const std::uint64_t size = length_of(handle);
  LogFile file{path.string(), concat(path.string(), kRotatedSuffix), std::move(handle), size};
  const auto lock = mutex_.acquire(Urgency::Normal);
  file_ = std::move(file);
  return {};
}

void LogSink::write(std::string_view line, Urgency urgency) {
  {
    // Keeps the lines of threads apart. A crash report is written even without the lock.
    const auto lock = standard_error_mutex_.acquire(urgency);
    write_all(STDERR_FILENO, line);
  }
  const auto lock = mutex_.acquire(urgency);
  if (!lock || !file_) return;
  const bool is_full = file_->size != 0 && file_->size + line.size() > kFileLimit;
  if (is_full && !file_->rotate()) return;
  file_->size += write_all(file_->handle.get(), line);
}

bool LogSink::LogFile::rotate() {
  // The rename replaces the older file in one step, so nothing is ever deleted in advance. A log
  // that is no longer there (the user removed it) only needs to be begun anew.
  const bool renamed = std::rename(path.c_str(), rotated_path.c_str()) == 0;
  if (!renamed && errno != ENOENT) return false;
  FileDescriptor fresh = open_for_appending(path.c_str());
  if (!fresh) {
    if (renamed) std::rename(rotated_path.c_str(), path.c_str());
    return false;
  }
  handle = std::move(fresh);
  size = 0;
  return true;
}

}  // namespace orvi::logging
