/*
 * Moves jobs between three containers of AppState: a round enters live_jobs when its RoundEntry is
 * built, and settle() adds the job to settled_jobs, which limits how many ended rounds are kept.
 * Where locks nest, live_jobs is taken first, then settled_jobs or the job's own record; new code
 * must keep that order.
 */
#include "export/registry.h"

namespace orvi::exporter {
namespace {

using LiveJobs = std::map<std::string, std::shared_ptr<LiveJob>>;

constexpr std::size_t kMostSettledJobs = 32;

// Returns a copy of the handle, so the object stays alive for the caller after the map is
// unlocked.
template <class Handle>
Handle find_in(const std::map<std::string, Handle>& jobs, const std::string& job_id) {
  const auto found = jobs.find(job_id);
  return found == jobs.end() ? nullptr : found->second;
}

// The settled list changes only while live_jobs is locked too, so that the two always agree.
void unsettle_job(AppState& state, const std::string& job_id) {
  std::erase(*state.settled_jobs.lock(), job_id);
}

void mark_job_settled(AppState& state, LiveJobs& live_jobs, const std::string& job_id) {
  const auto settled = state.settled_jobs.lock();
  settled->push_back(job_id);
  if (settled->size() <= kMostSettledJobs) return;
  // Erase before pop: afterwards front() would name the next job, and the wrong results would go.
  live_jobs.erase(settled->front());
  settled->pop_front();
}

}  // namespace

void store_job(AppState& state, const std::string& job_id, SharedJob job) {
  state.stored_jobs.replace({{job_id, std::move(job)}});
}

SharedJob find_stored_job(AppState& state, const std::string& job_id) {
  return find_in(*state.stored_jobs.lock(), job_id);
}

std::shared_ptr<LiveJob> find_job(AppState& state, const std::string& job_id) {
  return find_in(*state.live_jobs.lock(), job_id);
}

bool forget_job(AppState& state, const std::string& job_id) {
  if (state.stored_jobs.lock()->erase(job_id) == 0) return false;
  const auto live_jobs = state.live_jobs.lock();
  // The round holds its own reference to the LiveJob, so it can still see the cancelled token once
  // the entry is gone.
  if (const auto entry = live_jobs->extract(job_id)) entry.mapped()->token.cancel();
  unsettle_job(state, job_id);
  return true;
}

RoundEntry::RoundEntry(AppState& state, SharedJob shared_job)
    : job(std::move(shared_job)), job_id(job->lock()->job_id), state_(state) {
  const auto live_jobs = state.live_jobs.lock();
  unsettle_job(state, job_id);
  // This replaces an earlier round of the job without cancelling it.
  live_jobs->insert_or_assign(job_id, live);
  const auto record = job->lock();
  ++record->attempts;
  record->round_state = RoundState::Running;
}

JobSnapshot RoundEntry::settle(RoundState final_state) const {
  const auto live_jobs = state_.live_jobs.lock();
  // A discarded job has no live round at all.
  const auto current = find_in(*live_jobs, job_id);
  // Pointers are compared because a later round has the same job id.
  if (current == live) mark_job_settled(state_, *live_jobs, job_id);
  const auto record = job->lock();
  if (current == live || !current) record->round_state = final_state;
  return job_snapshot(*record);
}

}  // namespace orvi::exporter
