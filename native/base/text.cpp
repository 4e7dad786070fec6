/*
 * Decodes, checks and mends UTF-8, with small helpers for trimming, splitting, parsing and
 * quoting. Validation, replacement and trimming step through a text by the size that
 * first_character returns, which is at least one, so their loops move on even over invalid bytes.
 * Functions that return a string_view point into the caller's text, which has to outlive the
 * result.
 */
#include "base/text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace orvi {

// `text` must not be empty. An invalid sequence yields the replacement character and the number of
// bytes that belonged together before it broke: E2 82 41 gives size 2, and the 41 is read next as
// a character of its own.
Character first_character(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {lead, 1};
  if (lead < 0xC2 || lead > 0xF4) return {kReplacementCharacter, 1};

  const std::size_t size = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // The range of the second byte rules out overlong forms, surrogates and codes past U+10FFFF.
  unsigned low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  unsigned high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  // Keeps the payload bits of the lead byte. For E2 82 AC the size is 3 and the mask 0x0F, so the
  // code grows from 0x2 to 0x82 to 0x20AC.
  char32_t code = lead & (0x7F >> size);
  for (std::size_t i = 1; i < size; ++i) {
    // A missing byte reads as 0, which is below any `low`, so a sequence cut off by the end of the
    // text counts as invalid.
    const unsigned byte = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
    if (byte < low || byte > high) return {kReplacementCharacter, i};
    code = code << 6 | (byte & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return {code, size};
}

std::size_t valid_utf8_prefix(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (static_cast<unsigned char>(bytes[at]) < 0x80) {
      ++at;
      continue;
    }
    const auto [code, size] = first_character(bytes.substr(at));
    // A genuine U+FFFD decodes to the same code as an error; only its bytes tell them apart.
    if (code == kReplacementCharacter && bytes.substr(at, size) != "\uFFFD") break;
    at += size;
  }
  return at;
}

std::string lossy_text(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  // Most text is valid throughout, and taking it in one piece spares a step per character.
  const std::size_t valid = valid_utf8_prefix(bytes);
  text = bytes.substr(0, valid);
  bytes.remove_prefix(valid);
  while (!bytes.empty()) {
    const auto [code, size] = first_character(bytes);
    text += code == kReplacementCharacter ? "\uFFFD" : bytes.substr(0, size);
    bytes.remove_prefix(size);
  }
  return text;
}

bool is_white_space(char32_t code) {
  return (code >= 0x09 && code <= 0x0D) || code == 0x20 || code == 0x85 || code == 0xA0 ||
         code == 0x1680 || (code >= 0x2000 && code <= 0x200A) || code == 0x2028 || code == 0x2029 ||
         code == 0x202F || code == 0x205F || code == 0x3000;
}

std::string_view trim(std::string_view text) {
  // Starting at the end makes a text of nothing but white space come out empty.
  std::size_t begin = text.size();
  std::size_t end = text.size();
  for (std::size_t at = 0; at < text.size();) {
    const auto [code, size] = first_character(text.substr(at));
    if (!is_white_space(code)) {
      begin = std::min(begin, at);
      // Moves with every character that is not white space, so inner spaces stay: " a b " gives
      // begin 1 and end 4.
      end = at + size;
    }
    at += size;
  }
  return text.substr(begin, end - begin);
}

std::string_view trim_start(std::string_view text, char unwanted) {
  while (text.starts_with(unwanted)) text.remove_prefix(1);
  return text;
}

std::string_view trim_end(std::string_view text, char unwanted) {
  while (text.ends_with(unwanted)) text.remove_suffix(1);
  return text;
}

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  }
  return lower;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

// Each character of `separators` separates by itself, and empty pieces are kept: "a,,b" split at
// "," gives "a", "" and "b", and an empty text gives one empty piece.
std::vector<std::string_view> split(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const auto end = text.find_first_of(separators);
    pieces.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return pieces;
    text.remove_prefix(end + 1);
  }
}

std::string_view after_last(std::string_view text, char separator) {
  const auto at = text.rfind(separator);
  return at == std::string_view::npos ? text : text.substr(at + 1);
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Digits have to fill the whole text: an empty text, a sign, a trailing letter as in "12a" or a
  // value beyond 64 bits makes the result absent.
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::string debug_quoted(std::string_view text) {
  constexpr std::string_view kEscaped = "\"\\\n\r\t";
  // Matches kEscaped position by position: the newline at index 2 is written with the 'n' at index
  // 2.
  constexpr std::string_view kEscapeLetters = "\"\\nrt";
  std::string quoted = "\"";
  for (const char c : text) {
    if (const auto at = kEscaped.find(c); at != std::string_view::npos) {
      quoted += {'\\', kEscapeLetters[at]};
    } else if (is_control_byte(c)) {
      char escape[16];
      std::snprintf(escape, sizeof escape, "\\u{%x}", c);
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + '"';
}

std::optional<std::string> environment_text(const char* name) {
  const char* value = std::getenv(name);
  // A value that is not valid UTF-8 counts as absent rather than being mended, while a variable
  // set to nothing gives an empty text.
  if (!value || lossy_text(value) != value) return std::nullopt;
  return value;
}

}  // namespace orvi
