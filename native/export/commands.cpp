/*
 * Registers the commands for exporting and for deleting on the camera with the dispatcher. Where a
 * command takes arguments, their names are listed in the order of the handler's parameters, and
 * the handler passes the values on to the function that does the work. Commands that talk to the
 * camera get the scope; those that only touch jobs or a running delete get the application state.
 */
#include "export/commands.h"

#include "export/camera_delete.h"
#include "export/job_commands.h"
#include "export/start_export.h"

namespace orvi::exporter {

void add_commands(shell::Dispatcher& dispatcher, AppState& state,
                  const ccapi::ClientTimeouts& timeouts, const BusyWait& busy_wait) {
  using JobId = const std::string&;
  // Captured by value, because this local is gone when a command is called. The state is captured
  // by reference, so it must outlive the dispatcher's handlers.
  const Scope scope{state, timeouts, busy_wait};

  dispatcher.add("pick_export_directory", pick_export_directory);
  dispatcher.add("start_export", {"request", "onEvent"},
                 [scope](const ExportRequestArgs& request, ChannelHandle on_event) {
                   return start_export(scope, request, on_event);
                 });
  dispatcher.add("retry_job", {"jobId", "onEvent"}, [scope](JobId job_id, ChannelHandle on_event) {
    return relaunch_job(scope, job_id, Relaunch::Retry, on_event);
  });
  dispatcher.add("resume_job", {"jobId", "onEvent"}, [scope](JobId job_id, ChannelHandle on_event) {
    return relaunch_job(scope, job_id, Relaunch::Resume, on_event);
  });

  dispatcher.add("cancel_export", {"jobId"},
                 [&state](JobId job_id) { return cancel_export(state, job_id); });
  dispatcher.add("resolve_conflict", {"jobId", "decision", "applyToAll"},
                 [&state](JobId job_id, DecisionWord word, bool apply_to_all) {
                   return resolve_conflict(state, job_id, word, apply_to_all);
                 });
  dispatcher.add("get_export_results", {"jobId"},
                 [&state](JobId job_id) { return get_export_results(state, job_id); });
  dispatcher.add("discard_job", {"jobId"},
                 [&state](JobId job_id) { return discard_job(state, job_id); });

  dispatcher.add("delete_contents", {"paths", "onEvent"},
                 [scope](const Paths& paths, ChannelHandle on_event) {
                   return delete_contents(scope, paths, on_event);
                 });
  // Answers true or false: whether a delete was running.
  dispatcher.add("cancel_delete", [&state] { return Json(cancel_delete(state)); });
}

}  // namespace orvi::exporter
