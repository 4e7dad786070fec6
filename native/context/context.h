// The program's built-in configuration.
#pragma once

#include <string_view>

#include "shell/application_context.h"

namespace orvi::context {

// The application's identifier, which also names its per-user folders.
inline constexpr const char* kIdentifier = "com.kestrum.orviexport";

shell::ApplicationContext generate_context();

// Panics when the image cannot be read: the window is never made without its icon.
shell::Icon load_window_icon(std::string_view png);

}  // namespace orvi::context
