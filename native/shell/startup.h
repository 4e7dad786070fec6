// The life of the process: start-up in its order, the event loop, and the orderly end.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "shell/app_state.h"
#include "shell/application_context.h"
#include "shell/dispatcher.h"
#include "shell/host.h"

namespace orvi::shell {

// The application's own per-user folder, or the reason why there is none.
using DataFolder = Result<std::filesystem::path, std::runtime_error>;

// The pieces of the application that lie in other folders; main.cpp puts them together.
struct Assembly {
  std::string os;
  std::function<ApplicationContext()> generate_context;
  std::function<DataFolder(const std::string& identifier)> find_data_folder;
  std::function<std::unique_ptr<Host>(const ApplicationContext&, const DataFolder&)> make_host;
  std::function<void(Dispatcher&, AppState&, Host&)> add_commands;
  // How long cancelled export rounds may take to delete their part files before the process ends.
  Duration round_clean_up_limit = std::chrono::seconds(2);
};

// Runs the application on the main thread and answers its exit code. A fatal failure ends the
// process with code 101 (see log/crash.h).
int run(const Assembly& assembly);

}  // namespace orvi::shell
