#include "all_commands.h"

#include "export/commands.h"
#include "platform/platform.h"
#include "session/commands.h"
#include "session/heif/decode_probe.h"
#include "shell/commands.h"

namespace orvi {

void add_all_commands(shell::Dispatcher& dispatcher, shell::AppState& state, shell::Host& host) {
  shell::add_commands(dispatcher, state, host,
                      {platform::kName, platform::system_registry(), heif::can_decode_heif});
  session::add_commands(dispatcher, state);
  exporter::add_commands(dispatcher, state);
}

}  // namespace orvi
