// The commands of connecting and browsing.
#pragma once

#include "session/connection.h"
#include "shell/dispatcher.h"

namespace orvi::session {

struct Settings {
  Discover discover = ccapi::discovery::discover;
  Duration probe_limit = std::chrono::milliseconds(2500);
};

void add_commands(shell::Dispatcher& dispatcher, AppState& state, const Settings& settings = {});

}  // namespace orvi::session
