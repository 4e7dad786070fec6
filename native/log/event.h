// A log event and its two text forms: the line in the log and the entry of the recent events.
#pragma once

#include <array>
#include <chrono>
#include <concepts>
#include <span>
#include <string>
#include <string_view>

namespace orvi::logging {

// From the most to the least severe; the numbers are those of a filter directive.
enum class Level { Error = 1, Warn, Info, Debug, Trace };

// Marks a field value that is written as it is. Plain text values are quoted and escaped.
struct Display {
  std::string_view text;
};

struct Field {
  Field(std::string_view name, std::string_view text) : name(name), value(text), is_text(true) {}
  Field(std::string_view name, Display display) : name(name), value(display.text) {}
  // Templates, so that a pointer does not turn into a flag.
  template <std::same_as<bool> Flag>
  Field(std::string_view name, Flag flag) : name(name), value(flag ? "true" : "false") {}
  template <std::integral Number>
  requires(!std::same_as<Number, bool>) Field(std::string_view name, Number number)
      : name(name), value(std::to_string(number)) {}

  std::string_view name;
  std::string value;
  bool is_text = false;
};

struct Event {
  Level level;
  std::string_view target;
  std::string_view message;
  std::span<const Field> fields;
};

using WallTime = std::chrono::system_clock::time_point;

// "2026-01-05T08:09:10.123456Z" with a terminating NUL. Allocates nothing.
std::array<char, 64> format_timestamp(WallTime time);

// The whole line with its line feed, not yet redacted.
std::string format_line(const Event& event, WallTime time, bool colour);

// Level, target, message and unquoted fields, cut to 200 characters.
std::string format_entry(const Event& event);

}  // namespace orvi::logging
