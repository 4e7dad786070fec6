// open_codec_page: the Store pages of the codec packages that show HIF photos on Windows, opened
// either in the Store application or as the Store's web page in the default browser.
//
// Only links that begin with one of a few fixed prefixes are ever handed to the system.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "platform/platform.h"
#include "shell/command_error.h"
#include "support/launcher.h"

namespace orvi::support {

enum class CodecComponent : std::uint8_t { Heif, Hevc, HevcOem };
enum class CodecChannel : std::uint8_t { Store, Web };

// The lower-case words "heif", "hevc", "hevc-oem", and "store", "web".
void read_value(const JsonInput& value, CodecComponent& component);
void read_value(const JsonInput& value, CodecChannel& channel);

// The page of the component's product, on the channel.
std::string codec_link(CodecComponent component, CodecChannel channel);

// Whether the link begins, byte for byte, with an allowed prefix and goes on after it.
bool is_allowed_link(std::string_view link);

// Runs a program with its arguments and answers its exit code.
using ProgramRunner =
    std::function<Result<int, LaunchFailure>(const std::string&, const std::vector<std::string>&)>;

// The program that opens a link with the user's preferred application.
inline constexpr const char* kLinkOpener = "xdg-open";

// Checks the link and hands it to the link opener; fails when that does not end with code 0.
std::optional<platform::PlatformError> open_external_link(const std::string& link,
                                                          const ProgramRunner& run = run_program);

// Answers null, or OpenFailed with the error's display text.
shell::CommandResult<Json> open_codec_page(CodecComponent component, CodecChannel channel,
                                           const ProgramRunner& run = run_program);

}  // namespace orvi::support
