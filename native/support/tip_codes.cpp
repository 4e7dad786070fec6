/*
 * Picks one of two built-in pictures by theme and saves it as a .jpg under a timed name, passing a
 * failed save's error on unchanged.
 */
#include "support/tip_codes.h"

#include "base/text.h"
#include "shell/arguments.h"
#include "support/saved_files.h"

namespace orvi::support {

extern const std::string_view kLightTipCode;
extern const std::string_view kDarkTipCode;

namespace {

// Indexed by int(theme), so the order must follow the enumerators: Dark is 1 and gives 暗黑.
constexpr const char* kLabels[] = {"明亮", "暗黑"};

}  // namespace

void read_value(const JsonInput& value, Theme& theme) {
  // The word order must match Theme too, because the result is cast straight to it.
  theme = Theme(shell::read_word(value, {"light", "dark"}));
}

std::string_view tip_code_image(Theme theme) {
  return theme == Theme::Light ? kLightTipCode : kDarkTipCode;
}

shell::CommandResult<Json> save_donate_code(Theme theme) {
  const auto saved =
      save_output_file(tip_code_image(theme), std::nullopt,
                       timed_name(concat("orvi-export-赞赏码-", kLabels[int(theme)], "-"), ".jpg"),
                       CommandErrorKind::SaveImageFailed);
  if (!saved) return saved.error();
  return Json{{"cancelled", false}, {"path", *saved}};
}

shell::CommandResult<Json> share_donate_code(Theme) {
  return CommandError{CommandErrorKind::ShareFailed, "这个平台上没有分享通道"};
}

}  // namespace orvi::support
