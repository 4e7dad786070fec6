// What can be told about a job, and the set of results that one round fills.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/result.h"
#include "shell/job_records.h"

namespace orvi::exporter {

using shell::ConflictDecision;
using shell::ExportJob;
using shell::FailureReason;
using shell::FileOutcome;
using shell::FileResult;
using shell::RoundState;

using Paths = std::vector<std::string>;

enum class JobPhase : std::uint8_t { Draft, InProgress, AwaitingDecision, Stopped, Settled };

struct JobSnapshot {
  std::string job_id;
  std::uint64_t attempts;
  JobPhase phase;
  std::uint64_t succeeded;
  std::uint64_t total;
  std::uint64_t unfinished;
  std::uint64_t resumable;
  std::vector<FileResult> results;  // in selection order
};

JobSnapshot job_snapshot(const ExportJob& job);

// In selection order: the files that failed, and those of them that failed for a lost connection.
Paths collect_unfinished_paths(const ExportJob& job);
Paths collect_resumable_paths(const ExportJob& job);

// The result of a file that a round ended without reaching, for no fault of the file or the camera.
FileResult unprocessed_result(const std::string& path);

struct ExportSummary {
  std::uint64_t succeeded = 0;
  std::uint64_t failed = 0;
  std::uint64_t skipped = 0;
  std::uint64_t cancelled = 0;
};

struct ResultSetError {
  std::string text;
};

// At most one result for a path, and at most `total` results.
class ResultSet {
 public:
  explicit ResultSet(std::uint64_t total) : total_(total) {}

  bool has_result(const std::string& path) const { return paths_.contains(path); }
  std::optional<ResultSetError> record_result(const FileResult& result);

  // Needs a terminal state and a result for every file.
  Result<ExportSummary, ResultSetError> summarize() const;

  RoundState state = RoundState::Idle;

 private:
  std::uint64_t total_;
  std::unordered_set<std::string> paths_;
  ExportSummary counts_;
};

}  // namespace orvi::exporter
