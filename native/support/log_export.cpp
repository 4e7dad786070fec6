/*
 * Joins the rotated and the current log file into one text and saves it for the user.
 * save_log_file resolves the folder, gather_logs reads both files and save_output_file writes the
 * result; the first step to fail ends the export with LogFailed. A file that does not exist is no
 * failure, but one that cannot be read is, even if the other is readable.
 */
#include "support/log_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <variant>

#include "base/file_descriptor.h"
#include "base/text.h"
#include "log/log.h"
#include "log/sink.h"
#include "support/saved_files.h"

namespace orvi::support {
namespace {

constexpr std::string_view kSeparator = "===== 以上是较早的一份日志 =====\n";
constexpr const char* kNothingToExport = "还没有日志可导出（这一次运行还没有日志）";

struct Missing {};

// The whole file; Missing when it does not exist, the system's text for any other failure.
std::variant<std::string, Missing, CommandError> read_whole_file(
    const std::filesystem::path& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) {
    // Only a file that does not exist is Missing; a refused permission, for example, is an error.
    if (errno == ENOENT) return Missing{};
    return CommandError{CommandErrorKind::LogFailed, last_system_error().message()};
  }
  std::string content;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
    if (count == 0) return content;
    // A signal interrupted the read before any byte came, so it is tried again.
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return CommandError{CommandErrorKind::LogFailed, last_system_error().message()};
    content.append(buffer, count);
  }
}

}  // namespace

shell::CommandResult<std::string> gather_logs(const std::filesystem::path& folder) {
  std::string gathered;
  auto older = read_whole_file(folder / concat(logging::kLogFileName, logging::kRotatedSuffix));
  // Missing matches neither this test nor the next and leaves the text empty.
  if (auto* error = std::get_if<CommandError>(&older)) return std::move(*error);
  if (auto* content = std::get_if<std::string>(&older)) gathered = std::move(*content);

  auto current = read_whole_file(folder / logging::kLogFileName);
  if (auto* error = std::get_if<CommandError>(&current)) return std::move(*error);
  if (auto* content = std::get_if<std::string>(&current)) {
    // An empty older file gets no separator, so "" and "now" give just "now".
    if (!gathered.empty()) gathered += kSeparator;
    gathered += *content;
  }
  // Two empty files count as nothing to export, just like two missing ones.
  if (gathered.empty()) return CommandError{CommandErrorKind::LogFailed, kNothingToExport};
  return gathered;
}

shell::CommandResult<Json> save_log_file(const LogFolderResolver& find_log_folder,
                                         const std::optional<std::string>& path) {
  const auto folder = find_log_folder();
  if (!folder) return CommandError{CommandErrorKind::LogFailed, folder.error().what()};
  const auto logs = gather_logs(*folder);
  if (!logs) return logs.error();
  const auto saved = save_output_file(*logs, path, timed_name("orvi-export-日志-", ".log"),
                                      CommandErrorKind::LogFailed);
  if (!saved) return saved.error();
  return write_saved_path(*saved);
}

}  // namespace orvi::support
