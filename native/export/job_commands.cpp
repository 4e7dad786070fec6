/*
 * Each command looks its job up in the registry and turns a failed lookup into an error value.
 * Cancelling, answering and reading results go through the live round from find_job, while a
 * relaunch needs the stored job, so an older job can still show its results but cannot be retried.
 */
#include "export/job_commands.h"

#include "export/events.h"
#include "shell/arguments.h"

namespace orvi::exporter {
namespace {

CommandError unknown_job() {
  return {CommandErrorKind::UnknownJob, "任务不存在或已结束"};
}

ConflictDecision decision_of(DecisionWord word, bool apply_to_all) {
  using enum ConflictDecision;
  if (word == DecisionWord::Overwrite) return apply_to_all ? OverwriteAll : Overwrite;
  if (word == DecisionWord::Skip) return apply_to_all ? SkipAll : Skip;
  return Cancel;
}

}  // namespace

// The words must keep the order of DecisionWord's enumerators, because the result is cast straight
// to that enum.
void read_value(const JsonInput& value, DecisionWord& word) {
  word = DecisionWord(shell::read_word(value, {"overwrite", "skip", "cancel"}));
}

CommandResult<> cancel_export(AppState& state, const std::string& job_id) {
  // is_job_listed is asked first, because find_job still finds a round that has settled.
  const auto live = is_job_listed(state, job_id) ? nullptr : find_job(state, job_id);
  if (!live) return unknown_job();
  live->token.cancel();
  return Json();
}

CommandResult<> resolve_conflict(AppState& state, const std::string& job_id, DecisionWord word,
                                 bool apply_to_all) {
  const auto live = find_job(state, job_id);
  if (!live) return unknown_job();
  // Taking the sender out lets one answer through per question; a second call gets
  // NoPendingConflict, and so does a send that fails.
  auto sender = live->pending_conflict.replace(std::nullopt);
  if (sender && std::move(*sender).send(decision_of(word, apply_to_all))) return Json();
  return CommandError{CommandErrorKind::NoPendingConflict, "该任务当前没有等待处理的同名冲突"};
}

CommandResult<> get_export_results(AppState& state, const std::string& job_id) {
  const auto live = find_job(state, job_id);
  if (!live) return unknown_job();
  return json_array_of(live->round_results.copy(), write_file_record);
}

CommandResult<> discard_job(AppState& state, const std::string& job_id) {
  if (forget_job(state, job_id)) return Json();
  return CommandError{CommandErrorKind::UnknownJob, "任务不存在"};
}

Task<CommandResult<>> relaunch_job(const Scope& scope, const std::string& job_id, Relaunch mode,
                                   ChannelHandle on_event) {
  const SharedJob job = find_stored_job(scope.state, job_id);
  if (!job) co_return unknown_job();
  Paths paths;
  ConflictPolicy policy = ConflictPolicy::Ask;
  {
    // The lock ends with this block, before the round starts, since RoundEntry's constructor locks
    // the same job.
    const auto locked = job->lock();
    paths = mode == Relaunch::Resume ? collect_resumable_paths(*locked)
                                     : collect_unfinished_paths(*locked);
    if (mode == Relaunch::Resume) {
      // Only an answer for all files carries over: after OverwriteAll a resume overwrites, after a
      // plain Overwrite it still asks.
      if (locked->standing_decision == ConflictDecision::OverwriteAll)
        policy = ConflictPolicy::Overwrite;
      if (locked->standing_decision == ConflictDecision::SkipAll) policy = ConflictPolicy::Skip;
    }
  }
  if (paths.empty()) co_return CommandError{CommandErrorKind::NothingSelected, "没有要重试的文件"};
  co_return start_export_round(scope, job, std::move(paths), policy, std::move(on_event));
}

}  // namespace orvi::exporter
