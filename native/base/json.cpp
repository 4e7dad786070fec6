#include "base/json.h"

#include "base/text.h"

namespace orvi {

Result<JsonInput, JsonFault> parse_json(std::string_view bytes) {
  // The reader would take a NUL for the end of the text and overlook what follows it.
  if (bytes.find('\0') != std::string_view::npos) return JsonFault{"unexpected NUL byte"};
  try {
    return JsonInput::parse(lossy_text(bytes));
  } catch (const JsonInput::exception& fault) {
    // The description quotes the offending token, however long that is.
    constexpr std::size_t kLongestDescription = 300;
    return JsonFault{lossy_text(std::string_view(fault.what()).substr(0, kLongestDescription))};
  }
}

std::string json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

const JsonInput* json_member(const JsonInput& object, const char* name) {
  const auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

const JsonInput* json_array(const JsonInput& object, const char* name) {
  const auto* member = json_member(object, name);
  return member && member->is_array() ? member : nullptr;
}

std::optional<std::string> json_string(const JsonInput& object, const char* name) {
  const auto* member = json_member(object, name);
  if (!member || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

std::optional<std::uint64_t> json_unsigned(const JsonInput& object, const char* name) {
  const auto* member = json_member(object, name);
  if (!member || !member->is_number_unsigned()) return std::nullopt;
  return member->get<std::uint64_t>();
}

std::optional<std::string> json_trimmed_string(const JsonInput& object, const char* name) {
  const std::string text(trim(json_string(object, name).value_or("")));
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace orvi
