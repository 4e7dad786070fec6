// The argument `request` of start_export.
#pragma once

#include <optional>

#include "base/json.h"
#include "export/job.h"

namespace orvi::exporter {

// What to do when a file's name is already taken in the target folder.
enum class ConflictPolicy : std::uint8_t { Ask, Overwrite, Skip };

struct ExportRequestArgs {
  Paths paths;  // exactly as sent
  shell::ExportTarget target;
  std::optional<ConflictPolicy> on_conflict;
};

// See shell/arguments.h.
void read_value(const JsonInput& value, ConflictPolicy& policy);
void read_value(const JsonInput& value, ExportRequestArgs& request);

}  // namespace orvi::exporter
