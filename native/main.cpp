// Puts the folders together and hands them to the shell.
#include "context/context.h"
#include "export/commands.h"
#include "host/gtk_host.h"
#include "platform/platform.h"
#include "session/commands.h"
#include "session/heif/decode_probe.h"
#include "shell/commands.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
  using namespace orvi;
  const bool automation = argc > 1 && std::string_view(argv[1]) == "--automation";

  const auto make_host = [automation](const shell::ApplicationContext& context,
                                      const shell::DataFolder& data_folder) {
    host::HostOptions options{.automation = automation};
    if (data_folder) options.data_folder = *data_folder;
    return host::make_gtk_host(context, options);
  };
  const auto add_commands = [](shell::Dispatcher& dispatcher, shell::AppState& state,
                               shell::Host& host) {
    shell::add_commands(dispatcher, state, host,
                        {platform::kName, platform::system_registry(), heif::can_decode_heif});
    session::add_commands(dispatcher, state);
    exporter::add_commands(dispatcher, state);
  };
  return shell::run({.os = platform::kName,
                     .generate_context = context::generate_context,
                     .find_data_folder = platform::data_folder,
                     .make_host = make_host,
                     .add_commands = add_commands});
}
