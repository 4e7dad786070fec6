// The level filter that ORVI_LOG describes: directives separated by commas, each a level
// ("off" to "trace", or 0 to 5), a target (all its levels) or "target=level".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/event.h"

namespace orvi::logging {

class Filter {
 public:
  // No value, or one with any malformed directive, gives "info". An empty one admits nothing.
  explicit Filter(const std::optional<std::string>& value);

  // Decided by the directive with the longest target that is a prefix of `target`.
  bool admits(Level level, std::string_view target) const;

 private:
  struct Directive {
    std::string target;
    int verbosity;
  };

  static std::optional<Directive> parse_directive(std::string_view text);

  std::vector<Directive> directives_;
};

}  // namespace orvi::logging
