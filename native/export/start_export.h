// The command that begins a job.
#pragma once

#include "export/round.h"

namespace orvi::exporter {

// After the precheck the new job replaces the stored one, and its first round starts.
Task<CommandResult<>> start_export(const Scope& scope, const ExportRequestArgs& request,
                                   ChannelHandle on_event);

// This platform has no picker of the back end's own; the page then opens the folder dialog.
Task<Json> pick_export_directory();

}  // namespace orvi::exporter
