// A round's conversation with the page: the messages "started", "progress", "conflict", "fileDone"
// and "finished" on the channel of the command that started it. A message that cannot be delivered
// is lost and the round goes on.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "export/engine.h"
#include "export/registry.h"
#include "shell/call.h"

namespace orvi::exporter {

Json write_file_record(const FileResult& result);

// Records before it tells: whoever has seen a message finds the job as the message describes it.
class ChannelEventSink : public ExportEventSink {
 public:
  ChannelEventSink(const RoundEntry& round, shell::Channel& channel,
                   std::function<TimePoint()> now = Clock::now);

  void on_started(std::uint64_t total) override;
  // At most one message in 100 ms; the others are dropped.
  void on_progress(const Progress& progress) override;
  void on_file_done(const FileResult& result) override;
  void on_finished(RoundState state, const ExportSummary& summary) override;

  // Ends a round that did not reach on_finished: every file of the job without a result fails, and
  // the page gets its "finished". Does nothing once the round has ended.
  void settle_unprocessed_files();

 private:
  void send_finished(RoundState state, const ExportSummary& summary);

  const RoundEntry& round_;
  shell::Channel& channel_;
  std::function<TimePoint()> now_;
  std::optional<TimePoint> last_progress_at_;
  std::vector<FileResult> round_results_;
  bool has_finished_ = false;
};

// Asks the page and waits, without a time limit, for resolve_conflict or for the round's
// cancellation.
class ChannelConflictDecider : public ConflictDecider {
 public:
  ChannelConflictDecider(const RoundEntry& round, shell::Channel& channel)
      : round_(round), channel_(channel) {}

  Task<ConflictDecision> decide(const Conflict& conflict) override;

 private:
  const RoundEntry& round_;
  shell::Channel& channel_;
};

}  // namespace orvi::exporter
