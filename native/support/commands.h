// The commands of the support tools: log export, diagnostic report, codec pages and tip codes.
#pragma once

#include "shell/app_state.h"
#include "shell/dispatcher.h"
#include "support/codec_pages.h"
#include "support/log_export.h"

namespace orvi::support {

struct Settings {
  LogFolderResolver find_log_folder;
  ProgramRunner run_program = support::run_program;  // opens links
};

void add_commands(shell::Dispatcher& dispatcher, shell::AppState& state, Settings settings);

}  // namespace orvi::support
