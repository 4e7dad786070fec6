/*
 * Starts a round in two steps. start_export_round first makes the checks that can refuse, while
 * the command still waits for its answer, then hands run_export_round to the runtime and answers
 * at once. The coroutine takes its arguments by value, because the command's own may be gone
 * before the round ends.
 */
#include "export/round.h"

#include "base/runtime.h"
#include "export/engine.h"
#include "export/events.h"
#include "log/log.h"
#include "session/session_client.h"

namespace orvi::exporter {
namespace {

// Also acts when the task ends by an exception or is destroyed while it waits.
struct RoundGuard {
  ~RoundGuard() { sink.settle_unprocessed_files(); }
  ChannelEventSink& sink;
};

Task<> run_export_round(RoundEntry round, RoundPlan plan, ChannelHandle channel) {
  ChannelConflictDecider decider(round, *channel);
  ChannelEventSink sink(round, *channel);
  // Declared after the sink and so destroyed before it: the guard's destructor still calls into
  // the sink.
  const RoundGuard guard{sink};
  const auto error = co_await run_job(plan, decider, sink, round.live->token);
  if (error) {
    logging::error(logging::kCommands, "导出结果不完整",
                   {{"error", logging::Display{error->text}}});
  }
}

}  // namespace

std::optional<CommandError> refusal_while_deleting(AppState& state) {
  if (!state.running_delete.copy()) return std::nullopt;
  return CommandError{CommandErrorKind::DeleteRunning, "正在删除相机上的文件：等它跑完再导出"};
}

CommandResult<> start_export_round(const Scope& scope, const SharedJob& job, Paths paths,
                                   ConflictPolicy policy, ChannelHandle channel) {
  // A copy, because the lock lasts only for this statement and `folder` points into the target
  // afterwards.
  const shell::ExportTarget target = job->lock()->target;
  const auto* folder = std::get_if<shell::PathTarget>(&target);
  if (!folder) {
    return CommandError{CommandErrorKind::TargetNotReady,
                        "这个平台上没有 SAF 落点（Android 才有）"};
  }
  // start_export has asked this already, but its precheck waits in between, and a delete may have
  // begun meanwhile.
  if (const auto refusal = refusal_while_deleting(scope.state)) return *refusal;
  const auto client = session::own_session_client(scope.state, scope.timeouts);
  if (!client) return client.error();

  const RoundEntry round(scope.state, job);
  logging::info(logging::kCommands, "开始一轮导出",
                {{"job", logging::Display{round.job_id}}, {"files", paths.size()}});
  // The entry is copied into the task, not moved, since the answer below still reads its id.
  Runtime::current().spawn_transfer(run_export_round(
      round,
      {folder->path, ccapi::in_export_lane(*client), std::move(paths), policy, scope.busy_wait},
      std::move(channel)));
  return Json{{"jobId", round.job_id}};
}

}  // namespace orvi::exporter
