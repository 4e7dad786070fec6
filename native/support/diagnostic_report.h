// save_diagnostic_report: what the page knows of its caches and storage, and what the back end
// knows of the application, the camera and the latest export rounds, in one JSON file.
//
// The report reads the state once and changes nothing in it; of the camera it asks only the clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/task.h"
#include "shell/app_state.h"
#include "shell/command_error.h"

namespace orvi::support {

enum class CacheLayer : std::uint8_t { PreviewMemory, PreviewDisk, List, Local };

// The counters of one of the page's caches, as the page keeps and sends them.
struct CacheLayerCounters {
  CacheLayer layer;
  std::uint64_t hit = 0;
  std::uint64_t miss = 0;
  std::uint64_t evict = 0;
  std::uint64_t write = 0;
  std::uint64_t dropped = 0;
  std::uint64_t refetch = 0;
  std::uint64_t entries = 0;
};

using CacheCounters = std::vector<CacheLayerCounters>;

// Every key is required and every counter an unsigned integer; other keys are ignored.
void read_value(const JsonInput& value, CacheLayerCounters& counters);
void read_value(const JsonInput& value, CacheCounters& all);

struct ReportArguments {
  std::optional<std::string> path;
  std::optional<CacheCounters> cache;
  std::optional<std::string> storage_persisted;
};

// At most this many file results go into a report.
inline constexpr std::size_t kMaxReportedResults = 500;

// The report's JSON text, ending in a line feed. `platform` and `version` are the application's.
Task<std::string> build_diagnostic_report(shell::AppState& state, const ReportArguments& arguments,
                                          const std::string& platform, const std::string& version);

// Answers {"path": the file written}, or ReportFailed.
Task<shell::CommandResult<Json>> save_diagnostic_report(shell::AppState& state,
                                                        ReportArguments arguments,
                                                        std::string platform, std::string version);

}  // namespace orvi::support
