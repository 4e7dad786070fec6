#include "export/precheck.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <limits>

#include "base/runtime.h"
#include "base/text.h"
#include "ccapi/content_metadata.h"
#include "log/log.h"
#include "platform/platform.h"

namespace orvi::exporter {
namespace {

using shell::CommandError;
using shell::CommandErrorKind;

constexpr std::size_t kMostFilesToMeasure = 200;
constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

std::optional<CommandError> create_folder(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!error) return std::nullopt;
  logging::warn(logging::kCommands, "目标目录不可用",
                {{"error", logging::Display{error.message()}}});
  return CommandError{CommandErrorKind::TargetUnwritable,
                      "目标目录不可用：没有写入权限，或者它已经被移走了"};
}

std::uint64_t free_space(const std::string& folder) {
  const auto free = platform::volume_free_space(folder);
  if (free) return *free;
  logging::warn(logging::kCommands, "空间预检读不到可用空间，已跳过预检",
                {{"error", logging::Display{free.error().display()}}});
  return kUnlimited;
}

// Absent when any size is unknown. One question at a time, in the order of the selection: a camera
// answers one request at a time and refuses a second one as busy.
Task<std::optional<std::uint64_t>> total_size(const ccapi::CameraClient& client,
                                              const Paths& paths) {
  std::optional<std::uint64_t> total = 0;
  for (const std::string& path : paths) {
    const auto metadata = co_await ccapi::fetch_content_metadata(client, path);
    if (metadata && metadata->filesize) {
      if (total) *total += std::min(*metadata->filesize, kUnlimited - *total);
      continue;
    }
    total.reset();
    // Every further question would wait out a time limit, and nothing can cancel a precheck.
    // So would every one after a question that waited out its limit behind another request.
    if (!metadata && (metadata.error().kind == ccapi::CameraErrorKind::ConnectionLost ||
                      ccapi::is_gate_refusal(metadata.error()))) {
      break;
    }
  }
  co_return total;
}

}  // namespace

Task<std::optional<CommandError>> precheck(const ccapi::CameraClient& client,
                                           const std::string& folder, const Paths& paths) {
  const auto unusable = co_await run_blocking([&] { return create_folder(folder); });
  if (unusable || paths.size() > kMostFilesToMeasure) co_return unusable;

  const std::uint64_t free = co_await run_blocking([&] { return free_space(folder); });
  const auto needed = co_await total_size(client, paths);
  if (!needed || *needed <= free) co_return std::nullopt;
  co_return CommandError{CommandErrorKind::InsufficientSpace,
                         concat("目标位置空间不足：需要 ", format_size(*needed), "，只有 ",
                                format_size(free), "（还差 ", format_size(*needed - free), "）")};
}

std::string format_size(std::uint64_t bytes) {
  // to_chars, because printf would follow the locale that GTK has set.
  const auto in_units_of = [bytes](int shift, int decimals) {
    char digits[32];
    const double value = double(bytes) / (1 << shift);
    return std::string(
        digits,
        std::to_chars(digits, std::end(digits), value, std::chars_format::fixed, decimals).ptr);
  };
  if (bytes >= 1 << 30) return in_units_of(30, 2) + " GB";
  if (bytes >= 1 << 20) return in_units_of(20, 1) + " MB";
  if (bytes >= 1 << 10) return in_units_of(10, 1) + " KB";
  return concat(bytes, " 字节");
}

}  // namespace orvi::exporter
