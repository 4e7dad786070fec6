/*
 * Registers the shell, session, export and support commands on one dispatcher over one shared
 * state, passing in the platform's name, registry and HEIF probe, and a finder for the log folder.
 */
#include "all_commands.h"

#include "context/context.h"
#include "export/commands.h"
#include "log/log.h"
#include "platform/platform.h"
#include "session/commands.h"
#include "session/heif/decode_probe.h"
#include "shell/commands.h"
#include "support/commands.h"

namespace orvi {

void add_all_commands(shell::Dispatcher& dispatcher, shell::AppState& state, shell::Host& host) {
  shell::add_commands(dispatcher, state, host,
                      {platform::kName, platform::system_registry(), heif::can_decode_heif});
  session::add_commands(dispatcher, state);
  exporter::add_commands(dispatcher, state);
  // Found anew at every export, as the log sink found it at start-up.
  const auto find_log_folder = []() -> Result<std::filesystem::path, std::runtime_error> {
    auto folder = platform::data_folder(context::kIdentifier);
    // Without a data folder there is nothing to derive the log folder from, so that error is the
    // answer.
    if (!folder) return folder.error();
    return logging::log_folder(*folder);
  };
  support::add_commands(dispatcher, state, {.find_log_folder = find_log_folder});
}

}  // namespace orvi
