/*
 * Answers questions about the shared state and clears parts of it, taking the lock of each part as
 * it goes. Counting and cancelling jobs both rest on running_job_tokens, so they agree on what is
 * running.
 */
#include "shell/app_state.h"

#include <algorithm>

namespace orvi::shell {
namespace {

std::vector<CancellationToken> running_job_tokens(AppState& state) {
  std::vector<CancellationToken> tokens;
  const auto live_jobs = state.live_jobs.lock();
  for (const auto& [job_id, live] : *live_jobs) {
    // Takes the settled_jobs lock while live_jobs is held, which is the order that the header
    // prescribes.
    if (!is_job_listed(state, job_id)) tokens.push_back(live->token);
  }
  return tokens;
}

}  // namespace

bool is_job_listed(AppState& state, const std::string& job_id) {
  const auto settled = state.settled_jobs.lock();
  return std::ranges::find(*settled, job_id) != settled->end();
}

std::uint64_t running_job_count(AppState& state) {
  return running_job_tokens(state).size();
}

void cancel_all_jobs(AppState& state) {
  // The tokens are copies, so live_jobs is already unlocked when they are cancelled.
  for (const CancellationToken& token : running_job_tokens(state)) token.cancel();
}

std::uint64_t count_unfinished_files(const ExportJob& job) {
  return std::ranges::count_if(
      job.results, [](const auto& entry) { return entry.second.outcome == FileOutcome::Failed; });
}

std::uint64_t unfinished_file_count(AppState& state) {
  std::uint64_t count = 0;
  const auto stored_jobs = state.stored_jobs.lock();
  // The temporary guard lasts to the end of the statement, so each job stays locked while its
  // results are counted.
  for (const auto& [job_id, job] : *stored_jobs) count += count_unfinished_files(*job->lock());
  return count;
}

void clear_rotation_cache(AppState& state) {
  state.rotation_cache.lock()->clear();
}

void clear_capability_cache(AppState& state) {
  state.capability_cache.lock()->reset();
}

void reset_session(AppState& state) {
  state.session.replace({});
}

}  // namespace orvi::shell
