/*
 * Both text forms share message_and_fields, which joins the message and the fields with spaces and
 * leaves the look of a field to its caller. format_line adds time, colour and quotes for the log;
 * format_entry leaves these out and limits the length. format_timestamp returns a fixed array
 * because the signal handler calls it as well and must stay off the heap.
 */
#include "log/event.h"

#include <cstdio>
#include <vector>

#include "base/text.h"

namespace orvi::logging {
namespace {

// Counted in characters, not bytes; the "…" of a cut entry comes on top.
constexpr std::size_t kLongestEntry = 200;
constexpr int kDim = 2;
constexpr int kItalic = 3;

struct LevelStyle {
  std::string_view padded_name;
  int colour;
};

LevelStyle style_of(Level level) {
  constexpr LevelStyle kStyles[] = {
      {"ERROR", 31}, {" WARN", 33}, {" INFO", 32}, {"DEBUG", 34}, {"TRACE", 35}};
  // Level starts at 1, so Error takes entry 0. The table must keep the order of the enum.
  return kStyles[static_cast<int>(level) - 1];
}

template <class FormatField>
std::string message_and_fields(const Event& event, FormatField format_field) {
  std::vector<std::string> words;
  if (!event.message.empty()) words.emplace_back(event.message);
  for (const Field& field : event.fields) words.push_back(format_field(field));
  return join(words, " ");
}

}  // namespace

std::array<char, 64> format_timestamp(WallTime time) {
  using namespace std::chrono;
  // floor rounds down for times before 1970 too, so the time of day is never negative.
  const auto midnight = floor<days>(time);
  const year_month_day date(midnight);
  const hh_mm_ss clock(floor<microseconds>(time - midnight));
  std::array<char, 64> text;
  std::snprintf(text.data(), text.size(), "%04d-%02u-%02uT%02d:%02d:%02d.%06dZ", int(date.year()),
                unsigned(date.month()), unsigned(date.day()), int(clock.hours().count()),
                int(clock.minutes().count()), int(clock.seconds().count()),
                int(clock.subseconds().count()));
  return text;
}

std::string format_line(const Event& event, WallTime time, bool colour) {
  const auto paint = [colour](int code, std::string_view text) {
    return colour ? concat("\x1b[", code, "m", text, "\x1b[0m") : std::string(text);
  };
  // Plain text is quoted, as in file="abc.jpg"; numbers, flags and Display values stay bare, as in
  // count=3.
  const auto format_field = [&](const Field& field) {
    return concat(paint(kItalic, field.name), paint(kDim, "="),
                  field.is_text ? debug_quoted(field.value) : field.value);
  };
  const LevelStyle level = style_of(event.level);
  return concat(paint(kDim, format_timestamp(time).data()), " ",
                paint(level.colour, level.padded_name), " ", paint(kDim, concat(event.target, ":")),
                " ", message_and_fields(event, format_field), "\n");
}

std::string format_entry(const Event& event) {
  const auto format_field = [](const Field& field) { return concat(field.name, "=", field.value); };
  const std::string entry = concat(trim(style_of(event.level).padded_name), " ", event.target, " ",
                                   message_and_fields(event, format_field));
  std::size_t end = 0;
  // Advances by whole characters, so a cut never splits a multi-byte one: 200 characters of three
  // bytes end at byte 600. An entry of exactly 200 characters reaches its end and gets no "…".
  for (std::size_t count = 0; count < kLongestEntry && end < entry.size(); ++count) {
    end += first_character(std::string_view(entry).substr(end)).size;
  }
  return end == entry.size() ? entry : entry.substr(0, end) + "…";
}

}  // namespace orvi::logging
