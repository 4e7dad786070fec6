#include "base/json.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "base/text.h"

namespace orvi {
namespace {

// A number as JSON writes it whose magnitude no double holds. Every such token is at least five
// characters long ("1e309").
bool overflows_double(std::string_view token) {
  std::size_t at = token.starts_with('-') ? 1 : 0;
  const auto digits = [&] {
    const std::size_t begin = at;
    while (at < token.size() && token[at] >= '0' && token[at] <= '9') ++at;
    return token.substr(begin, at - begin);
  };
  const auto whole = digits();
  if (whole.empty() || (whole.size() > 1 && whole[0] == '0')) return false;
  std::string_view fraction;
  if (at < token.size() && token[at] == '.') {
    ++at;
    fraction = digits();
    if (fraction.empty()) return false;
  }
  std::int64_t exponent = 0;
  if (at < token.size() && (token[at] == 'e' || token[at] == 'E')) {
    ++at;
    const bool is_negative = at < token.size() && token[at] == '-';
    if (at < token.size() && (token[at] == '-' || token[at] == '+')) ++at;
    const auto written = digits();
    if (written.empty()) return false;
    constexpr std::int64_t kFarBeyond = 1'000'000'000;
    for (const char digit : written) exponent = std::min(kFarBeyond, exponent * 10 + (digit - '0'));
    if (is_negative) exponent = -exponent;
  }
  if (at != token.size()) return false;

  // The value is 0.d1d2... times ten to `magnitude`, d1 being its first digit that is not 0.
  std::int64_t magnitude;
  const auto first = whole.find_first_not_of('0');
  if (first != std::string_view::npos) {
    magnitude = static_cast<std::int64_t>(whole.size() - first) + exponent;
  } else {
    const auto leading = fraction.find_first_not_of('0');
    if (leading == std::string_view::npos) return false;  // zero
    magnitude = exponent - static_cast<std::int64_t>(leading);
  }
  // Below 1e308 every value fits; from 1e309 on none does; in between the digits decide.
  if (magnitude < 309) return false;
  if (magnitude > 309) return true;
  double value;
  const char* begin = token.data() + (token[0] == '-' ? 1 : 0);
  const auto [end, error] = std::from_chars(begin, token.data() + token.size(), value);
  return error == std::errc::result_out_of_range || (error == std::errc() && std::isinf(value));
}

// One pass over the text before the reader sees it: it refuses a text beyond the limits before any
// value is built, and mends, in place, the tokens that would fail the whole text. Every mend keeps
// the length, so positions stay as they were.
class Prescan {
 public:
  Prescan(std::string_view text, std::string& owned, const JsonLimits& limits)
      : text_(text), owned_(owned), limits_(limits) {}

  // The text to read, or why it is refused.
  Result<std::string_view, JsonFault> run() {
    std::size_t depth = 0;
    std::size_t items = 0;
    std::size_t at = 0;
    while (at < text_.size()) {
      const char c = text_[at];
      if (c == '"') {
        at = string_end(at);
      } else if (c == '[' || c == '{') {
        if (++depth > limits_.depth) {
          return JsonFault{concat("nested deeper than ", limits_.depth, " levels")};
        }
        ++at;
      } else if (c == ']' || c == '}') {
        if (depth > 0) --depth;
        ++at;
        continue;
      } else if (c == '-' || (c >= '0' && c <= '9')) {
        at = number_end(at);
      } else if (c >= 'a' && c <= 'z') {
        while (at < text_.size() && text_[at] >= 'a' && text_[at] <= 'z') ++at;
      } else {
        ++at;
        continue;
      }
      if (++items > limits_.items) {
        return JsonFault{concat("more than ", limits_.items, " values and member names")};
      }
    }
    return text_;
  }

 private:
  void overwrite(std::size_t at, std::string_view with) {
    if (owned_.data() != text_.data()) {
      owned_ = text_;
      text_ = owned_;
    }
    owned_.replace(at, with.size(), with);
  }

  // The four hexadecimal digits of an escape "\uXXXX" at `at`, if there is one.
  std::optional<unsigned> escaped_code(std::size_t at) const {
    if (at + 6 > text_.size() || text_.compare(at, 2, "\\u") != 0) return std::nullopt;
    unsigned code = 0;
    const char* digits = text_.data() + at + 2;
    const auto [end, error] = std::from_chars(digits, digits + 4, code, 16);
    if (error != std::errc() || end != digits + 4) return std::nullopt;
    return code;
  }

  std::size_t string_end(std::size_t at) {
    for (++at; at < text_.size(); ++at) {
      if (text_[at] == '"') return at + 1;
      if (text_[at] != '\\') continue;
      const auto code = escaped_code(at);
      if (!code) {
        ++at;  // the escaped character; the reader judges it
        continue;
      }
      const bool is_high = *code >= 0xD800 && *code <= 0xDBFF;
      const bool is_low = *code >= 0xDC00 && *code <= 0xDFFF;
      if (is_high) {
        const auto next = escaped_code(at + 6);
        if (next && *next >= 0xDC00 && *next <= 0xDFFF) {
          at += 11;
          continue;
        }
      }
      if (is_high || is_low) overwrite(at, "\\ufffd");
      at += 5;
    }
    return at;
  }

  std::size_t number_end(std::size_t at) {
    const std::size_t begin = at;
    while (at < text_.size() &&
           (std::isdigit(static_cast<unsigned char>(text_[at])) ||
            std::string_view("+-.eE").find(text_[at]) != std::string_view::npos)) {
      ++at;
    }
    if (overflows_double(text_.substr(begin, at - begin))) {
      overwrite(begin, std::string("null").append(at - begin - 4, ' '));
    }
    return at;
  }

  std::string_view text_;
  std::string& owned_;
  const JsonLimits& limits_;
};

}  // namespace

Result<JsonInput, JsonFault> parse_json(std::string_view bytes, const JsonLimits& limits) {
  // The reader would take a NUL for the end of the text and overlook what follows it.
  if (bytes.find('\0') != std::string_view::npos) return JsonFault{"unexpected NUL byte"};
  // A copy only when something has to change, since replies may be large.
  std::string owned;
  if (valid_utf8_prefix(bytes) != bytes.size()) {
    owned = lossy_text(bytes);
    bytes = owned;
  }
  const auto text = Prescan(bytes, owned, limits).run();
  if (!text) return text.error();
  try {
    return JsonInput::parse(*text);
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
