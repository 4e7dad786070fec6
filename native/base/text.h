// Text helpers. All text in the program is UTF-8; bytes from outside pass lossy_text first.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvi {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

struct Character {
  char32_t code;     // kReplacementCharacter for an invalid sequence
  std::size_t size;  // bytes taken, at least 1
};

// The character at the start of a non-empty text.
Character first_character(std::string_view text);

// The bytes as UTF-8, every invalid sequence replaced by U+FFFD.
std::string lossy_text(std::string_view bytes);

// The length of the longest start of the bytes that is valid UTF-8.
std::size_t valid_utf8_prefix(std::string_view bytes);

// White space in the Unicode sense.
bool is_white_space(char32_t code);
std::string_view trim(std::string_view text);

std::string_view trim_start(std::string_view text, char unwanted);
std::string_view trim_end(std::string_view text, char unwanted);

std::string ascii_lower(std::string_view text);
bool equals_ignoring_case(std::string_view a, std::string_view b);

inline bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

inline bool is_control_byte(char byte) {
  return static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F;
}

// The pieces between any of the separators, empty ones included.
std::vector<std::string_view> split(std::string_view text, std::string_view separators);

// What follows the last separator; the whole text when it has none.
std::string_view after_last(std::string_view text, char separator);

// Decimal digits and nothing else, within 64 bits.
std::optional<std::uint64_t> parse_unsigned(std::string_view text);

// The text in double quotes, with quotes, backslashes and control bytes escaped.
std::string debug_quoted(std::string_view text);

// An environment variable; absent when it is unset or not valid UTF-8.
std::optional<std::string> environment_text(const char* name);

// Joins texts and integers.
template <class... Parts>
std::string concat(const Parts&... parts) {
  std::string text;
  auto append = [&text]<class Part>(const Part& part) {
    if constexpr (std::integral<Part> && !std::same_as<Part, char>) {
      text += std::to_string(part);
    } else {
      text += part;
    }
  };
  (append(parts), ...);
  return text;
}

template <class Texts>
std::string join(const Texts& texts, std::string_view separator) {
  std::string joined;
  std::string_view before;
  for (const auto& text : texts) {
    joined += before;
    joined += text;
    before = separator;
  }
  return joined;
}

}  // namespace orvi
