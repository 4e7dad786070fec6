// The records of export jobs that AppState holds. What is done with them lies in native/export.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/cancellation.h"
#include "base/locked.h"
#include "base/one_shot.h"

namespace orvi::shell {

enum class FileOutcome : std::uint8_t { Succeeded, Failed, Skipped, Cancelled };

enum class FailureReason : std::uint8_t {
  ConnectionLost,
  DeviceBusy,
  NotFound,
  IntegrityMismatch,
  DiskFull,
  TargetUnwritable,
  PublishFailed,
  ConflictSkipped,
  Other,
};

enum class RoundState : std::uint8_t { Idle, Running, Cancelled, Interrupted, Failed, Completed };

enum class ConflictDecision : std::uint8_t { Overwrite, Skip, OverwriteAll, SkipAll, Cancel };

// The result of one file in one round.
struct FileResult {
  std::string path;
  FileOutcome outcome;
  std::optional<FailureReason> failure;  // present for Failed and Skipped
  std::string failure_text;              // only for FailureReason::Other; never sent to the page
  bool verified = false;                 // complete, of the reported size, under its final name
  std::uint64_t bytes_transferred = 0;
};

struct PathTarget {
  std::string path;
};

// A folder tree behind a storage-access grant, which only other platforms can write to.
struct TreeTarget {
  std::string uri;
  std::string name;
};

using ExportTarget = std::variant<PathTarget, TreeTarget>;

struct ExportJob {
  std::string job_id;
  std::vector<std::string> paths;  // in selection order; never changed
  ExportTarget target;
  std::map<std::string, FileResult> results;  // the latest of every path that any round reached
  std::uint64_t attempts = 0;                 // rounds started
  std::optional<RoundState> round_state;      // of the latest round
  // OverwriteAll or SkipAll, once the user has answered a conflict so for the rest of the job: it
  // holds for the conflicts of the job's resumed rounds too.
  std::optional<ConflictDecision> standing_decision;
};

using SharedJob = std::shared_ptr<Locked<ExportJob>>;

// What the commands share with one round of a job. Its identity is that of the round.
struct LiveJob {
  const CancellationToken token;
  Locked<std::vector<FileResult>> round_results;  // filled when the round ends normally
  Locked<std::optional<OneShotSender<ConflictDecision>>> pending_conflict;
};

}  // namespace orvi::shell
