// The commands of exporting and of deleting on the camera.
#pragma once

#include "ccapi/client.h"
#include "shell/app_state.h"
#include "shell/dispatcher.h"

namespace orvi::exporter {

// `timeouts` are those of the camera clients that these commands build for themselves.
void add_commands(shell::Dispatcher& dispatcher, shell::AppState& state,
                  const ccapi::ClientTimeouts& timeouts = {});

}  // namespace orvi::exporter
