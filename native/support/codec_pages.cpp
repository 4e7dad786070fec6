/*
 * Turns a codec component and a channel into a product link and hands it to the link opener. The
 * page's words become enumerators, codec_link joins a prefix and a product id, and
 * open_external_link checks the link before the runner sees it. Failures come back as a
 * PlatformError, which open_codec_page turns into the command's error.
 */
#include "support/codec_pages.h"

#include "base/text.h"
#include "shell/arguments.h"

namespace orvi::support {
namespace {

using platform::PlatformError;

// Indexed by CodecComponent, so the order must follow its enumerators.
constexpr const char* kProductIds[] = {"9PMMSR1CGPWG", "9NMZLZ57R3T7", "9N4WGH0Z6VHQ"};

constexpr std::string_view kStorePrefix = "ms-windows-store://pdp/?ProductId=";
constexpr std::string_view kWebPrefix = "https://" ORVI_STORE_WEB_HOST "/detail/";
constexpr std::string_view kAllowedPrefixes[] = {"ms-settings:", kStorePrefix, kWebPrefix};

}  // namespace

void read_value(const JsonInput& value, CodecComponent& component) {
  // The words stand in enumerator order because the result is cast: "hevc" has to give 1, which is
  // Hevc.
  component = CodecComponent(shell::read_word(value, {"heif", "hevc", "hevc-oem"}));
}

void read_value(const JsonInput& value, CodecChannel& channel) {
  channel = CodecChannel(shell::read_word(value, {"store", "web"}));
}

std::string codec_link(CodecComponent component, CodecChannel channel) {
  return concat(channel == CodecChannel::Store ? kStorePrefix : kWebPrefix,
                kProductIds[int(component)]);
}

bool is_allowed_link(std::string_view link) {
  for (const std::string_view prefix : kAllowedPrefixes) {
    // The length must be greater, not equal: a bare "ms-settings:" names no page and is refused.
    if (link.size() > prefix.size() && link.starts_with(prefix)) return true;
  }
  return false;
}

std::optional<PlatformError> open_external_link(const std::string& link, const ProgramRunner& run) {
  if (!is_allowed_link(link)) return PlatformError{PlatformError::Kind::RefusedLink, link};
  // The link is one argument of the vector, so nothing in it is read by a shell.
  const auto exit_code = run(kLinkOpener, {link});
  if (!exit_code) {
    return PlatformError{PlatformError::Kind::FailedCall,
                         concat("无法执行 ", kLinkOpener, "：", exit_code.error().text)};
  }
  // The opener did start here, so its exit code is reported instead of the system's text.
  if (*exit_code != 0) {
    return PlatformError{PlatformError::Kind::FailedCall,
                         concat(kLinkOpener, " 退出码 ", *exit_code)};
  }
  return std::nullopt;
}

shell::CommandResult<Json> open_codec_page(CodecComponent component, CodecChannel channel,
                                           const ProgramRunner& run) {
  if (const auto error = open_external_link(codec_link(component, channel), run)) {
    return shell::CommandError{shell::CommandErrorKind::OpenFailed, error->display()};
  }
  return Json();
}

}  // namespace orvi::support
