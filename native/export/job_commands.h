// The commands that act on a job after it has begun. None of them waits for a round.
#pragma once

#include <string>

#include "export/round.h"

namespace orvi::exporter {

// The argument `decision` of resolve_conflict.
enum class DecisionWord { Overwrite, Skip, Cancel };
void read_value(const JsonInput& value, DecisionWord& word);

CommandResult<> cancel_export(AppState& state, const std::string& job_id);

CommandResult<> resolve_conflict(AppState& state, const std::string& job_id, DecisionWord word,
                                 bool apply_to_all);

// The results of the job's latest round; none unless that round has ended normally.
CommandResult<> get_export_results(AppState& state, const std::string& job_id);

CommandResult<> discard_job(AppState& state, const std::string& job_id);

// How a further round of a job is started: a resume, which may run while the user is away, over
// the files that a lost connection stopped, or a retry that the user starts, over every file that
// failed.
enum class Relaunch { Resume, Retry };

// A further round. Whatever policy the first round had, it asks on a conflict; a resume keeps the
// user's answer for the rest of the export, and a retry asks again.
Task<CommandResult<>> relaunch_job(const Scope& scope, const std::string& job_id, Relaunch mode,
                                   ChannelHandle on_event);

}  // namespace orvi::exporter
