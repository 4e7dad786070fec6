/*
 * The constructor turns the text into directives through parse_directive, and admits() picks one
 * of them for each event and compares level numbers. A bare level is stored with an empty target,
 * which is a prefix of every target, so it serves as the default that a matching named target
 * overrides.
 */
#include "log/filter.h"

#include <algorithm>
#include <cctype>

#include "base/text.h"

namespace orvi::logging {
namespace {

std::optional<int> parse_verbosity(std::string_view text) {
  int verbosity = 0;
  // The place in this list is the number, so "warn" and "2" both give 2.
  for (const auto* name : {"off", "error", "warn", "info", "debug", "trace"}) {
    if (equals_ignoring_case(text, name) || text == concat(verbosity)) return verbosity;
    ++verbosity;
  }
  return std::nullopt;
}

bool is_target(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == ':' || c == '-';
  });
}

}  // namespace

std::optional<Filter::Directive> Filter::parse_directive(std::string_view text) {
  if (const auto verbosity = parse_verbosity(text)) return Directive{"", *verbosity};
  const auto equals = text.find('=');
  const auto target = text.substr(0, equals);
  // Without "=" the target is the whole text and gets every level. "orvi=" has an empty level and
  // is malformed.
  const auto verbosity = parse_verbosity(equals == text.npos ? "trace" : text.substr(equals + 1));
  if (!is_target(target) || !verbosity) return std::nullopt;
  return Directive{std::string(target), *verbosity};
}

Filter::Filter(const std::optional<std::string>& value) {
  const std::string text = value.value_or("info");
  for (const auto piece : split(text, ",")) {
    if (piece.empty()) continue;
    const auto directive = parse_directive(trim(piece));
    if (!directive) {
      // Replaces what was already parsed: "orvi=debug,gtk=loud" ends up as plain "info".
      directives_ = {{"", static_cast<int>(Level::Info)}};
      return;
    }
    directives_.push_back(*directive);
  }
}

bool Filter::admits(Level level, std::string_view target) const {
  const Directive* best = nullptr;
  for (const Directive& directive : directives_) {
    if (!target.starts_with(directive.target)) continue;
    // With ">=" the later of two equal targets wins. A longer target wins even when it is
    // stricter: "debug,orvi=warn" drops an info event of "orvi", as 3 is above 2.
    if (!best || directive.target.size() >= best->target.size()) best = &directive;
  }
  return best && static_cast<int>(level) <= best->verbosity;
}

}  // namespace orvi::logging
