// Deleting files on the camera, one after another. One delete runs at a time, and never beside an
// export.
#pragma once

#include "export/round.h"

namespace orvi::exporter {

// Sends "started", a "fileDone" for each path that it tried, and "finished" with a count of every
// path's outcome; then answers null. Once it has started, nothing fails it as a whole.
Task<CommandResult<>> delete_contents(const Scope& scope, const Paths& paths,
                                      ChannelHandle on_event);

// Takes effect before the next path. False when no delete runs.
bool cancel_delete(AppState& state);

}  // namespace orvi::exporter
