// A round: one run of the engine over some of a job's files, as a task that outlives the command
// that started it. However it ends, every file has a result and the page gets one "finished".
#pragma once

#include <optional>

#include "ccapi/client.h"
#include "export/engine.h"
#include "export/registry.h"
#include "export/request.h"
#include "shell/call.h"
#include "shell/command_error.h"

namespace orvi::exporter {

using shell::ChannelHandle;
using shell::CommandError;
using shell::CommandErrorKind;
using shell::CommandResult;

// What the commands of this folder work with.
struct Scope {
  AppState& state;
  ccapi::ClientTimeouts timeouts;
  BusyWait busy_wait;
};

// DeleteRunning while a delete runs: the camera takes one request at a time.
std::optional<CommandError> refusal_while_deleting(AppState& state);

// Answers {"jobId": id} as soon as the round is started. A refusal changes nothing. Call it from a
// task.
CommandResult<> start_export_round(const Scope& scope, const SharedJob& job, Paths paths,
                                   ConflictPolicy policy, ChannelHandle channel);

}  // namespace orvi::exporter
