/*
 * Turns the events of a round into JSON messages on the channel and keeps the job's shared record
 * in step with them. A file's result is stored in the locked job before it is sent. on_finished
 * and settle_unprocessed_files both end in send_finished, which settles the round and sends the
 * resulting snapshot. For a conflict, a sender is left in the live round's slot and the coroutine
 * is suspended until an answer or the cancellation arrives.
 */
#include "export/events.h"

namespace orvi::exporter {
namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(100);

// In these four tables the enum's integer value is the index, so the entries must keep the enum's
// order and number. A missing entry would give a wrong name or a read past the end.
constexpr const char* kRoundStates[] = {"Idle",        "Running", "Cancelled",
                                        "Interrupted", "Failed",  "Completed"};
constexpr const char* kJobPhases[] = {"Draft", "InProgress", "AwaitingDecision", "Stopped",
                                      "Settled"};
constexpr const char* kFileOutcomes[] = {"Succeeded", "Failed", "Skipped", "Cancelled"};
constexpr const char* kFailureReasons[] = {
    "ConnectionLost",    "DeviceBusy",      "NotFound",
    "IntegrityMismatch", "DiskFull",        "TargetUnwritable",
    "PublishFailed",     "ConflictSkipped", "Other"};

Json write_summary(const ExportSummary& summary) {
  return {{"succeeded", summary.succeeded},
          {"failed", summary.failed},
          {"skipped", summary.skipped},
          {"cancelled", summary.cancelled}};
}

Json write_job(const JobSnapshot& job) {
  return {{"jobId", job.job_id},
          {"attempts", job.attempts},
          {"phase", kJobPhases[int(job.phase)]},
          {"succeeded", job.succeeded},
          {"total", job.total},
          {"unfinished", job.unfinished},
          {"resumable", job.resumable},
          {"results", json_array_of(job.results, write_file_record)}};
}

}  // namespace

Json write_file_record(const FileResult& result) {
  return {{"path", result.path},
          {"outcome", kFileOutcomes[int(result.outcome)]},
          {"failureReason", result.failure ? Json(kFailureReasons[int(*result.failure)]) : Json()},
          {"verified", result.verified},
          {"bytesTransferred", result.bytes_transferred}};
}

ChannelEventSink::ChannelEventSink(const RoundEntry& round, shell::Channel& channel,
                                   std::function<TimePoint()> now)
    : round_(round), channel_(channel), now_(std::move(now)) {}

void ChannelEventSink::on_started(std::uint64_t total) {
  channel_.send_event("started", {{"jobId", round_.job_id}, {"total", total}});
}

void ChannelEventSink::on_progress(const Progress& progress) {
  const TimePoint now = now_();
  // The first call passes because no time is stored yet. After a message at 0 ms, a call at 40 ms
  // is dropped and one at 100 ms is sent. A dropped call leaves the stored time alone, so frequent
  // calls cannot hold back messages forever.
  if (last_progress_at_ && now - *last_progress_at_ < kProgressInterval) return;
  last_progress_at_ = now;
  channel_.send_event("progress", {{"jobId", round_.job_id},
                                   {"completed", progress.completed},
                                   {"total", progress.total},
                                   {"currentFile", progress.current_file},
                                   {"bytesTransferred", progress.bytes_transferred},
                                   {"fileBytes", progress.file_bytes}});
}

void ChannelEventSink::on_file_done(const FileResult& result) {
  // Replaces an earlier result for the same path, so the job keeps one result per file. The lock
  // ends with this statement and is not held while sending.
  round_.job->lock()->results.insert_or_assign(result.path, result);
  round_results_.push_back(result);
  channel_.send_event("fileDone",
                      {{"jobId", round_.job_id}, {"result", write_file_record(result)}});
}

void ChannelEventSink::on_finished(RoundState state, const ExportSummary& summary) {
  round_.live->round_results.replace(std::move(round_results_));
  send_finished(state, summary);
}

void ChannelEventSink::settle_unprocessed_files() {
  if (has_finished_) return;
  // A copy, because on_file_done locks the job itself and must not be called with the lock held.
  // With paths A, B, C and a result for A only, B and C are reported as failed.
  const Paths paths = round_.job->lock()->paths;
  for (const std::string& path : paths) {
    const bool has_result = round_.job->lock()->results.contains(path);
    if (!has_result) on_file_done(unprocessed_result(path));
  }
  send_finished(RoundState::Failed, {});
}

// Settled first, so that a delete or a retry that answers the message is not refused or undone.
void ChannelEventSink::send_finished(RoundState state, const ExportSummary& summary) {
  has_finished_ = true;
  const JobSnapshot job = round_.settle(state);
  channel_.send_event("finished", {{"jobId", round_.job_id},
                                   {"state", kRoundStates[int(state)]},
                                   {"summary", write_summary(summary)},
                                   {"job", write_job(job)}});
}

Task<ConflictDecision> ChannelConflictDecider::decide(const Conflict& conflict) {
  OneShotReceiver<ConflictDecision> answer;
  // In the slot before the question goes out, so that the answer always finds it.
  round_.live->pending_conflict.replace(answer.make_sender());
  channel_.send_event("conflict", {{"jobId", round_.job_id},
                                   {"cameraFileName", conflict.camera_file_name},
                                   {"targetPath", conflict.target_path}});
  const auto decision = co_await answer.receive(round_.live->token);
  // An empty decision equals neither value, so the dereference is reached only with an answer. The
  // two "All" answers are kept in the job; the others apply to this conflict alone.
  if (decision == ConflictDecision::OverwriteAll || decision == ConflictDecision::SkipAll)
    round_.job->lock()->standing_decision = *decision;
  // Without an answer, as after a cancellation, the conflict counts as cancelled.
  co_return decision.value_or(ConflictDecision::Cancel);
}

}  // namespace orvi::exporter
