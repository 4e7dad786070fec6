// Puts the folders together and hands them to the shell.
#include "all_commands.h"
#include "context/context.h"
#include "host/gtk_host.h"
#include "platform/platform.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
  using namespace orvi;
  // The switch is recognised only as the first argument.
  const bool automation = argc > 1 && std::string_view(argv[1]) == "--automation";

  const auto make_host = [automation](const shell::ApplicationContext& context,
                                      const shell::DataFolder& data_folder) {
    host::HostOptions options{.automation = automation};
    // Without a data folder the option keeps its default, and the host is still made.
    if (data_folder) options.data_folder = *data_folder;
    return host::make_gtk_host(context, options);
  };
  // platform::data_folder is passed uncalled because it needs an identifier, which main does not
  // have. make_host likewise waits for the context and the folder.
  return shell::run({.os = platform::kName,
                     .generate_context = context::generate_context,
                     .find_data_folder = platform::data_folder,
                     .make_host = make_host,
                     .add_commands = add_all_commands});
}
