// The commands of exporting and of deleting on the camera.
#pragma once

#include "ccapi/client.h"
#include "export/engine.h"
#include "shell/app_state.h"
#include "shell/dispatcher.h"

namespace orvi::exporter {

// `timeouts` are those of the camera clients that these commands build for themselves, and
// `busy_wait` how an export waits for a camera that stays busy.
void add_commands(shell::Dispatcher& dispatcher, shell::AppState& state,
                  const ccapi::ClientTimeouts& timeouts = {}, const BusyWait& busy_wait = {});

}  // namespace orvi::exporter
