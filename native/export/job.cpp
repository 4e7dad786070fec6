/*
 * Derives a job's phase, counts and file lists from its selected paths and stored results, and
 * checks that a round's results are complete before giving its totals. job_snapshot combines the
 * derived values into one picture for the page. Nothing here locks the job, so a caller that
 * shares it must hold the lock for the whole call.
 */
#include "export/job.h"

#include <algorithm>

#include "base/text.h"
#include "shell/app_state.h"

namespace orvi::exporter {
namespace {

bool is_terminal(RoundState state) {
  return state != RoundState::Idle && state != RoundState::Running;
}

// Walks the paths rather than the result map, so the order is that of the selection. Paths without
// a result are left out.
std::vector<FileResult> results_in_selection_order(const ExportJob& job) {
  std::vector<FileResult> results;
  for (const std::string& path : job.paths) {
    if (const auto found = job.results.find(path); found != job.results.end()) {
      results.push_back(found->second);
    }
  }
  return results;
}

// An empty filter accepts every failure. With A failed by ConnectionLost and B by DiskFull, no
// filter gives both and ConnectionLost gives only A.
Paths collect_failed_paths(const ExportJob& job, std::optional<FailureReason> only) {
  Paths paths;
  for (const FileResult& result : results_in_selection_order(job)) {
    if (result.outcome == FileOutcome::Failed && (!only || result.failure == only)) {
      paths.push_back(result.path);
    }
  }
  return paths;
}

std::uint64_t count_succeeded_files(const ExportJob& job) {
  return std::ranges::count(job.results, FileOutcome::Succeeded,
                            [](const auto& entry) { return entry.second.outcome; });
}

// The last round's state alone does not decide: a Completed round with one unfinished file is
// Stopped, and a Cancelled one with none is Settled.
JobPhase phase_of(std::optional<RoundState> state, std::uint64_t unfinished) {
  if (!state) return JobPhase::Draft;
  if (!is_terminal(*state)) return JobPhase::InProgress;
  return unfinished > 0 ? JobPhase::Stopped : JobPhase::Settled;
}

}  // namespace

JobSnapshot job_snapshot(const ExportJob& job) {
  const std::uint64_t unfinished = shell::count_unfinished_files(job);
  return {.job_id = job.job_id,
          .attempts = job.attempts,
          .phase = phase_of(job.round_state, unfinished),
          .succeeded = count_succeeded_files(job),
          .total = job.paths.size(),
          .unfinished = unfinished,
          .resumable = collect_resumable_paths(job).size(),
          .results = results_in_selection_order(job)};
}

Paths collect_unfinished_paths(const ExportJob& job) {
  return collect_failed_paths(job, std::nullopt);
}

Paths collect_resumable_paths(const ExportJob& job) {
  return collect_failed_paths(job, FailureReason::ConnectionLost);
}

// The reason Other keeps such a file out of the resumable paths, while it still counts among the
// unfinished ones.
FileResult unprocessed_result(const std::string& path) {
  return {path, FileOutcome::Failed, FailureReason::Other, "这一轮提前结束，这个文件没被处理"};
}

// A refused result changes nothing. The duplicate check comes first, so a repeated path is
// reported as such even when the set is full.
std::optional<ResultSetError> ResultSet::record_result(const FileResult& result) {
  if (has_result(result.path)) return ResultSetError{"路径已登记过结果：" + result.path};
  if (paths_.size() >= total_)
    return ResultSetError{concat("结果数超过选中文件总数（", total_, "）")};
  paths_.insert(result.path);
  counts_.succeeded += result.outcome == FileOutcome::Succeeded;
  counts_.failed += result.outcome == FileOutcome::Failed;
  counts_.skipped += result.outcome == FileOutcome::Skipped;
  counts_.cancelled += result.outcome == FileOutcome::Cancelled;
  return std::nullopt;
}

Result<ExportSummary, ResultSetError> ResultSet::summarize() const {
  if (!is_terminal(state)) return ResultSetError{"这一轮尚未进入终态，无法给出汇总"};
  // With a total of 3 and 2 recorded results this gives an error, never a partial summary.
  if (paths_.size() != total_) {
    return ResultSetError{
        concat("终态下结果不完整：应有 ", total_, " 条，实际 ", paths_.size(), " 条")};
  }
  return counts_;
}

}  // namespace orvi::exporter
