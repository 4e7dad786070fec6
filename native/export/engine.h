// The export engine: transfers one round's files into a folder, one after another, and gives every
// one of them exactly one result. It knows nothing of the application around it.
//
// For each file: settle a name conflict, ask the camera for the size, stream into a part file,
// check the size, flush, rename, flush the folder. The camera is asked one thing at a time, and a
// file is reported only once its name is on the disk. A cancellation, a lost connection or a failed
// write stops the run. A camera that stayed busy through a file's requests fails that file, and is
// then waited for before the next file, so that one busy spell costs one file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "ccapi/client.h"
#include "export/job.h"
#include "export/request.h"

namespace orvi::exporter {

struct Progress {
  std::uint64_t completed;  // files before the current one
  std::uint64_t total;
  std::string_view current_file;
  std::uint64_t bytes_transferred;
  std::uint64_t file_bytes;
};

// Called from the engine's task, one call at a time.
class ExportEventSink {
 public:
  virtual ~ExportEventSink() = default;

  virtual void on_started(std::uint64_t total) = 0;
  virtual void on_progress(const Progress& progress) = 0;  // after every piece
  virtual void on_file_done(const FileResult& result) = 0;
  virtual void on_finished(RoundState state, const ExportSummary& summary) = 0;
};

struct Conflict {
  std::string camera_file_name;
  std::string target_path;
};

class ConflictDecider {
 public:
  virtual ~ConflictDecider() = default;

  virtual Task<ConflictDecision> decide(const Conflict& conflict) = 0;
};

// How long the run waits for a camera that refused a file as busy before it asks about the next
// one: it asks that file's information after `first`, and again after twice as long each time, up
// to `longest`, until the camera answers it or `patience` has passed. A cancellation ends the wait.
struct BusyWait {
  Duration first = std::chrono::seconds(1);
  Duration longest = std::chrono::seconds(4);
  Duration patience = std::chrono::seconds(60);
};

struct RoundPlan {
  std::filesystem::path folder;
  ccapi::CameraClient client;
  Paths paths;
  ConflictPolicy policy;
  BusyWait busy_wait;
};

// An error means that the results do not add up, as when a path is selected twice. Every file then
// still has its result, but on_finished is not called.
Task<std::optional<ResultSetError>> run_job(const RoundPlan& plan, ConflictDecider& decider,
                                            ExportEventSink& sink, CancellationToken token);

}  // namespace orvi::exporter
