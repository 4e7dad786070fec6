/*
 * Reads the JSON request of an export into typed values, one read_value overload per type; a
 * target's "kind" is read first, because it decides which other fields are then asked for.
 */
#include "export/request.h"

#include "shell/arguments.h"

namespace orvi::exporter {
namespace {

using shell::read_field;

enum class TargetKind { Path, Tree };

void read_value(const JsonInput& value, TargetKind& kind) {
  // The position of the word found is cast to the enum, so the words must keep the enumerators'
  // order: "tree" is at 1, which is TargetKind::Tree.
  kind = TargetKind(shell::read_word(value, {"path", "tree"}));
}

struct ExportTargetArg {
  shell::ExportTarget target;
};

void read_value(const JsonInput& value, ExportTargetArg& argument) {
  TargetKind kind{};
  read_field(value, "kind", kind);
  if (kind == TargetKind::Path) {
    read_field(value, "path", argument.target.emplace<shell::PathTarget>().path);
  } else {
    auto& tree = argument.target.emplace<shell::TreeTarget>();
    read_field(value, "uri", tree.uri);
    read_field(value, "name", tree.name);
  }
}

}  // namespace

void read_value(const JsonInput& value, ConflictPolicy& policy) {
  // Same rule as for TargetKind: "skip" at 2 is ConflictPolicy::Skip.
  policy = ConflictPolicy(shell::read_word(value, {"ask", "overwrite", "skip"}));
}

void read_value(const JsonInput& value, ExportRequestArgs& request) {
  ExportTargetArg argument;
  read_field(value, "paths", request.paths);
  read_field(value, "target", argument);
  read_field(value, "onConflict", request.on_conflict);
  request.target = std::move(argument.target);
}

}  // namespace orvi::exporter
