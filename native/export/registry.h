// The job parts of AppState: which jobs are known, and which of them are running.
//
// stored_jobs holds the latest job, for retry and resume. live_jobs holds each recent job's latest
// round, and keeps it after it has settled until 32 later rounds have.
#pragma once

#include <memory>
#include <string>

#include "export/job.h"
#include "shell/app_state.h"

namespace orvi::exporter {

using shell::AppState;
using shell::LiveJob;
using shell::SharedJob;

// Forgets every job that was stored before.
void store_job(AppState& state, const std::string& job_id, SharedJob job);

// Null when there is none.
SharedJob find_stored_job(AppState& state, const std::string& job_id);
std::shared_ptr<LiveJob> find_job(AppState& state, const std::string& job_id);

// Cancels the job's round and removes every trace of the job; false when it is not stored.
bool forget_job(AppState& state, const std::string& job_id);

// One round's place in the registry.
class RoundEntry {
 public:
  // Makes the round the job's live one, and the job a running one.
  RoundEntry(AppState& state, SharedJob job);

  // Records the round's end and answers the job as it then stands. A round that a later one has
  // replaced leaves the job's state alone: the job is still running.
  JobSnapshot settle(RoundState final_state) const;

  const SharedJob job;
  const std::string job_id;
  const std::shared_ptr<LiveJob> live = std::make_shared<LiveJob>();

 private:
  AppState& state_;
};

}  // namespace orvi::exporter
