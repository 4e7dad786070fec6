/*
 * Decides whether a quit may go ahead: an idle or confirmed application proceeds, while a busy one
 * stays and the page is told the counts.
 */
#include "shell/quit_guard.h"

namespace orvi::shell {

Verdict judge_quit_request(AppState& state, Host& host) {
  const std::uint64_t running_jobs = running_job_count(state);
  const std::uint64_t unfinished_files = unfinished_file_count(state);
  const bool busy = running_jobs > 0 || unfinished_files > 0;
  if (!busy || state.quit_confirmed) return Verdict::Proceed;
  host.emit("quit://requested",
            {{"runningJobs", running_jobs}, {"unfinishedFiles", unfinished_files}});
  return Verdict::HoldBack;
}

void on_menu_event(AppState& state, Host& host, std::string_view id) {
  if (id == "orvi-quit" && judge_quit_request(state, host) == Verdict::Proceed) {
    quit_app(state, host);
  }
}

void quit_app(AppState& state, Host& host) {
  // Has to precede the exit, whose request is judged by this flag and would otherwise be held back
  // again.
  state.quit_confirmed = true;
  cancel_all_jobs(state);
  host.exit(0);
}

}  // namespace orvi::shell
