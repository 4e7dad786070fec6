// Every folder's commands, as the application offers them to the page.
#pragma once

#include "shell/app_state.h"
#include "shell/dispatcher.h"
#include "shell/host.h"

namespace orvi {

void add_all_commands(shell::Dispatcher& dispatcher, shell::AppState& state, shell::Host& host);

}  // namespace orvi
