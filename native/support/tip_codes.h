// save_donate_code and share_donate_code: the tip-code picture, light or dark, as the page shows
// it on its settings page.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/json.h"
#include "shell/command_error.h"

namespace orvi::support {

enum class Theme : std::uint8_t { Light, Dark };

// The lower-case words "light" and "dark".
void read_value(const JsonInput& value, Theme& theme);

// The theme's JPEG picture, built into the program.
std::string_view tip_code_image(Theme theme);

// Writes the picture into the Downloads folder and answers {"cancelled": false, "path": ...}, or
// SaveImageFailed.
shell::CommandResult<Json> save_donate_code(Theme theme);

// There is no share channel on this platform: always ShareFailed.
shell::CommandResult<Json> share_donate_code(Theme theme);

}  // namespace orvi::support
