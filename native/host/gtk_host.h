// The host on GTK 3 and WebKitGTK: one frameless window around the web view.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "shell/application_context.h"
#include "shell/host.h"

namespace orvi::host {

struct HostOptions {
  std::optional<std::filesystem::path> data_folder;  // without one, website data is not kept
  bool automation = false;                           // lets WebKitWebDriver drive the page
};

// `context` must outlive the host. Panics when there is no display.
std::unique_ptr<shell::Host> make_gtk_host(const shell::ApplicationContext& context,
                                           HostOptions options);

}  // namespace orvi::host
