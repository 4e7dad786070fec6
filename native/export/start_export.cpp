#include "export/start_export.h"

#include <atomic>

#include "base/text.h"
#include "export/precheck.h"
#include "session/session_client.h"

namespace orvi::exporter {
namespace {

std::string make_job_id() {
  static std::atomic<std::uint64_t> counter = 0;
  const auto now = whole_milliseconds(std::chrono::system_clock::now().time_since_epoch());
  return concat("job-", std::max<std::int64_t>(now, 0), "-", counter++);
}

}  // namespace

Task<CommandResult<>> start_export(const Scope& scope, const ExportRequestArgs& request,
                                   ChannelHandle on_event) {
  {
    // Gone, with its connection, before the round opens its own: a camera serves only a few.
    const auto client = session::own_session_client(scope.state, scope.timeouts);
    // A missing camera is told before an empty selection, and an empty one before a faulty address.
    if (!client && client.error().kind == CommandErrorKind::NotConnected) co_return client.error();
    if (request.paths.empty()) {
      co_return CommandError{CommandErrorKind::NothingSelected, "没有选中任何文件"};
    }
    if (!client) co_return client.error();
    // Before the precheck, whose questions would wait behind the delete's.
    if (const auto refusal = refusal_while_deleting(scope.state)) co_return *refusal;
    if (const auto* folder = std::get_if<shell::PathTarget>(&request.target)) {
      const auto refusal = co_await precheck(*client, folder->path, request.paths);
      if (refusal) co_return *refusal;
    }
  }

  const std::string job_id = make_job_id();
  const auto job =
      std::make_shared<Locked<ExportJob>>(ExportJob{job_id, request.paths, request.target});
  store_job(scope.state, job_id, job);
  co_return start_export_round(scope, job, request.paths,
                               request.on_conflict.value_or(ConflictPolicy::Ask),
                               std::move(on_event));
}

Task<Json> pick_export_directory() {
  co_return Json{{"available", false}, {"picked", nullptr}};
}

}  // namespace orvi::exporter
