#include "export/engine.h"

#include <unistd.h>

#include <algorithm>
#include <climits>

#include <boost/asio/co_spawn.hpp>

#include "base/one_shot.h"
#include "base/runtime.h"
#include "base/text.h"
#include "base/wait.h"
#include "ccapi/content_metadata.h"
#include "export/part_file.h"

namespace orvi::exporter {
namespace {

using ccapi::CameraErrorKind;
using ccapi::HttpReply;

// The camera chooses the name. A leading dot would allow "..", hidden files and our own part files.
// A name that is too long for the folder would fail only at the rename, after the whole download.
bool is_safe_file_name(std::string_view name, std::size_t longest) {
  return !name.empty() && name.size() <= longest && !name.starts_with('.') &&
         name.find_first_of("/\\") == name.npos && std::ranges::none_of(name, is_control_byte);
}

// In bytes; some file systems allow fewer than the usual 255.
std::size_t longest_file_name(const std::filesystem::path& folder) {
  const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return longest > 0 ? static_cast<std::size_t>(longest) : NAME_MAX;
}

bool is_taken(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

// The ways in which one file can end.
class FileEnding {
 public:
  FileEnding(const std::string& path, const CancellationToken& token)
      : path_(path), token_(token) {}

  FileResult succeeded(std::uint64_t bytes) const {
    return {path_, FileOutcome::Succeeded, std::nullopt, "", true, bytes};
  }
  FileResult skipped() const {
    return {path_, FileOutcome::Skipped, FailureReason::ConflictSkipped};
  }
  FileResult cancelled(std::uint64_t bytes = 0) const {
    return {path_, FileOutcome::Cancelled, std::nullopt, "", false, bytes};
  }
  FileResult failed(FailureReason reason, std::uint64_t bytes = 0) const {
    const char* text = reason == FailureReason::Other ? "协议或存储错误" : "";
    return {path_, FileOutcome::Failed, reason, text, false, bytes};
  }

  // A request that we cancelled fails like a lost connection, but is none.
  FileResult after(const ccapi::CameraError& error, std::uint64_t bytes = 0) const {
    if (token_.is_cancelled()) return cancelled(bytes);
    switch (error.kind) {
      case CameraErrorKind::Retryable:
        return failed(FailureReason::DeviceBusy, bytes);
      case CameraErrorKind::ConnectionLost:
        return failed(FailureReason::ConnectionLost, bytes);
      case CameraErrorKind::NotFound:
        return failed(FailureReason::NotFound, bytes);
      default:
        return failed(FailureReason::Other, bytes);
    }
  }

 private:
  const std::string& path_;
  const CancellationToken& token_;
};

constexpr std::size_t kGatheredWrite = 64 * 1024;
constexpr auto kGatheringTime = std::chrono::milliseconds(100);
// Well over a request's round trip even on a fast link, and well under a second on a slow one.
constexpr std::uint64_t kOpenAhead = 1024 * 1024;

class Run {
 public:
  Run(const RoundPlan& plan, ConflictDecider& decider, ExportEventSink& sink,
      const CancellationToken& token)
      : plan_(plan), decider_(decider), sink_(sink), token_(token) {}

  Task<std::optional<ResultSetError>> run() {
    results_.state = RoundState::Running;
    sink_.on_started(plan_.paths.size());
    co_await Runtime::current().run_on_blocking_pool([&] {
      PartFile::remove_abandoned(plan_.folder);
      longest_name_ = longest_file_name(plan_.folder);
    });
    auto error = co_await export_files();
    if (!error) error = finish();
    if (error) record_the_rest(unprocessed_result);
    co_return error;
  }

 private:
  Task<std::optional<ResultSetError>> export_files() {
    for (std::size_t i = 0; i < plan_.paths.size(); ++i) {
      if (token_.is_cancelled() || stopped_by_) break;
      const FileResult result = co_await export_file(i);
      if (auto error = record(result)) co_return error;
      ++completed_;
      if (result.failure == FailureReason::ConnectionLost ||
          result.failure == FailureReason::DiskFull) {
        stopped_by_ = result.failure;
      }
    }
    co_return std::nullopt;
  }

  std::optional<ResultSetError> finish() {
    const auto error = record_the_rest([this](const std::string& path) {
      const FileEnding ending(path, token_);
      return stopped_by_ ? ending.failed(*stopped_by_) : ending.cancelled();
    });
    if (error) return error;
    results_.state = final_state();
    const auto summary = results_.summarize();
    if (!summary) return summary.error();
    sink_.on_finished(results_.state, *summary);
    return std::nullopt;
  }

  RoundState final_state() const {
    if (token_.is_cancelled()) return RoundState::Cancelled;
    if (stopped_by_ == FailureReason::ConnectionLost) return RoundState::Interrupted;
    return stopped_by_ ? RoundState::Failed : RoundState::Completed;
  }

  std::optional<ResultSetError> record(const FileResult& result) {
    auto error = results_.record_result(result);
    if (!error) sink_.on_file_done(result);
    return error;
  }

  template <class MakeResult>
  std::optional<ResultSetError> record_the_rest(MakeResult make_result) {
    for (const std::string& path : plan_.paths) {
      if (results_.has_result(path)) continue;
      if (auto error = record(make_result(path))) return error;
    }
    return std::nullopt;
  }

  Task<FileResult> export_file(std::size_t index) {
    const std::string& path = plan_.paths[index];
    const FileEnding ending(path, token_);
    const std::string name(after_last(path, '/'));
    if (!is_safe_file_name(name, longest_name_))
      co_return ending.failed(FailureReason::TargetUnwritable);
    // The client would refuse it as a lost connection, which stops the round and is resumed
    // forever.
    if (!ccapi::is_content_path(path)) co_return ending.failed(FailureReason::Other);

    std::optional<Lookahead> ahead = co_await take_lookahead(index);
    if (token_.is_cancelled()) co_return ending.cancelled();
    const bool is_free = ahead && !ahead->is_taken;
    ConflictDecision decision = ConflictDecision::Overwrite;
    if (!is_free) decision = co_await settle_conflict(name);
    if (decision == ConflictDecision::Skip) co_return ending.skipped();
    if (decision == ConflictDecision::Cancel) {
      token_.cancel();
      co_return ending.cancelled();
    }

    // One that was read ahead and failed is asked again: two requests at once may have been one
    // too many for the camera.
    std::optional<ccapi::CameraResult<ccapi::ContentMetadata>> metadata;
    if (is_free && *ahead->metadata) metadata = std::move(ahead->metadata);
    if (!metadata) metadata = co_await ccapi::fetch_content_metadata(plan_.client, path, token_);
    if (!*metadata) co_return ending.after(metadata->error());
    const auto size = (*metadata)->filesize;
    if (!size) co_return ending.failed(FailureReason::NotFound);

    auto part = co_await run_blocking([&] { return PartFile::create(plan_.folder); });
    if (!part) co_return ending.failed(FailureReason::TargetUnwritable);
    std::optional<ccapi::CameraResult<HttpReply>> download;
    if (is_free && ahead->download && *ahead->download)
      download.emplace(std::move(*ahead->download));
    if (!download) download.emplace(co_await ccapi::open_stream(plan_.client, path, token_));
    if (!*download) co_return ending.after(download->error());
    const FileResult transferred = co_await transfer(index, name, *size, **download, part);
    if (part) {
      // Not published: deleting a large file blocks too.
      co_await run_blocking([&] {
        part.reset();
        return true;
      });
    }
    co_return transferred;
  }

  // Overwrite (also for a name that is free), Skip or Cancel.
  Task<ConflictDecision> settle_conflict(const std::string& name) {
    if (policy_ == ConflictPolicy::Overwrite) co_return ConflictDecision::Overwrite;
    const std::filesystem::path final_path = plan_.folder / name;
    const bool taken = co_await run_blocking([&] { return is_taken(final_path); });
    if (!taken) co_return ConflictDecision::Overwrite;
    if (policy_ == ConflictPolicy::Skip) co_return ConflictDecision::Skip;

    const Conflict conflict{name, final_path.string()};
    const ConflictDecision decision = co_await decider_.decide(conflict);
    if (decision == ConflictDecision::OverwriteAll) {
      policy_ = ConflictPolicy::Overwrite;
      co_return ConflictDecision::Overwrite;
    }
    if (decision == ConflictDecision::SkipAll) {
      policy_ = ConflictPolicy::Skip;
      co_return ConflictDecision::Skip;
    }
    co_return decision;
  }

  // Streams the file into `part` and publishes it, after which `part` is null.
  Task<FileResult> transfer(std::size_t index, const std::string& name, std::uint64_t size,
                            HttpReply& reply, std::unique_ptr<PartFile>& part) {
    const std::string& path = plan_.paths[index];
    const FileEnding ending(path, token_);
    look_ahead(co_await asio::this_coro::executor, index + 1, name);

    // With a stated length the parser ends the body at the last byte, so the piece that brings
    // the size is the last one and can be written, flushed and renamed in one go.
    const bool is_length_stated = reply.content_length() == size;
    // The small pieces of a slow link are gathered into one write, and so into one trip to the
    // blocking pool, for a short while, so that progress still moves on a link that trickles. A
    // large piece is written as it lies in the client's buffer.
    std::string staged;
    TimePoint staged_since;
    std::uint64_t written = 0;
    const auto received = [&] { return written + staged.size(); };
    for (;;) {
      if (lookahead_ && size - std::min(size, received()) <= kOpenAhead) {
        lookahead_->may_open.cancel();
      }
      if (token_.is_cancelled()) co_return ending.cancelled(received());
      const auto piece = co_await ccapi::read_chunk(reply, plan_.client.timeouts.request, token_);
      if (!piece) co_return ending.after(piece.error(), received());
      if (piece->empty() && received() == size) break;
      if (piece->empty() || piece->size() > size - received()) {
        co_return ending.failed(FailureReason::IntegrityMismatch, received());
      }
      const bool is_last = is_length_stated && received() + piece->size() == size;
      const TimePoint now = Clock::now();
      if (staged.empty()) staged_since = now;
      if (!is_last && staged.size() + piece->size() < kGatheredWrite &&
          now - staged_since < kGatheringTime) {
        staged += *piece;
        continue;
      }
      bool appended = false;
      const std::optional<FileResult> result = co_await run_blocking([&] {
        appended = (staged.empty() || part->append(staged)) && part->append(*piece);
        if (!appended) return std::optional(ending.failed(FailureReason::DiskFull));
        return is_last ? std::optional(publish(part, name, ending, size)) : std::nullopt;
      });
      if (appended) {
        written += staged.size() + piece->size();
        staged.clear();
        sink_.on_progress({completed_, plan_.paths.size(), path, written, size});
      }
      if (result) co_return *result;
    }
    bool appended = staged.empty();
    const FileResult result = co_await run_blocking([&] {
      appended = appended || part->append(staged);
      return appended ? publish(part, name, ending, size) : ending.failed(FailureReason::DiskFull);
    });
    if (appended && !staged.empty()) {
      sink_.on_progress({completed_, plan_.paths.size(), path, size, size});
    }
    co_return result;
  }

  // Blocks. Flushes, closes and renames; `part` is null afterwards when it was renamed.
  static FileResult publish(std::unique_ptr<PartFile>& part, const std::string& name,
                            const FileEnding& ending, std::uint64_t size) {
    if (!part->finish()) return ending.failed(FailureReason::DiskFull);
    if (!part->publish(name)) return ending.failed(FailureReason::TargetUnwritable, size);
    part.reset();
    return ending.succeeded(size);
  }

  // What the turn of a file needs before its bytes can flow, got while the file before it
  // downloads, so that the link does not stand idle between two files: the test of its name, its
  // information and, near the end of the file before, its download's reply head.
  struct Lookahead {
    bool is_taken = false;
    std::optional<ccapi::CameraResult<ccapi::ContentMetadata>> metadata;  // for a free name
    // For a known size. Held apart, because a reply cannot be assigned.
    std::unique_ptr<ccapi::CameraResult<HttpReply>> download;
  };

  // Only a name that nothing decides about in between is tested ahead: not one that the current
  // file may take (letter case aside, for file systems that ignore it), and never with a question.
  void look_ahead(const asio::any_io_executor& executor, std::size_t index,
                  const std::string& current_name) {
    if (index >= plan_.paths.size() || token_.is_cancelled()) return;
    const std::string& path = plan_.paths[index];
    const std::string name(after_last(path, '/'));
    if (!is_safe_file_name(name, longest_name_) || !ccapi::is_content_path(path) ||
        ascii_lower(name) == ascii_lower(current_name)) {
      return;
    }
    lookahead_ = std::make_unique<PendingLookahead>(index);
    const bool tests_name = policy_ != ConflictPolicy::Overwrite;
    asio::co_spawn(
        executor,
        read_ahead(plan_.client, plan_.folder / name, tests_name, path, token_,
                   lookahead_->may_open, lookahead_->dropped, lookahead_->receiver.make_sender()),
        [](std::exception_ptr crash) {
          if (crash) std::rethrow_exception(crash);
        });
  }

  // Owns all that it uses: the run may end before it does.
  // The download is opened only when `may_open` is cancelled: a camera may give up on a reply that
  // waits long to be read.
  static Task<> read_ahead(ccapi::CameraClient client, std::filesystem::path final_path,
                           bool tests_name, std::string path, CancellationToken token,
                           CancellationToken may_open, CancellationToken dropped,
                           OneShotSender<Lookahead> sender) {
    Lookahead found;
    if (tests_name) found.is_taken = co_await run_blocking([&] { return is_taken(final_path); });
    if (!found.is_taken)
      found.metadata = co_await ccapi::fetch_content_metadata(client, path, token);
    if (found.metadata && *found.metadata && (*found.metadata)->filesize) {
      co_await sleep_until(TimePoint::max(), may_open);
      if (!dropped.is_cancelled() && !token.is_cancelled()) {
        auto download = co_await ccapi::open_stream(client, path, token);
        found.download = std::make_unique<ccapi::CameraResult<HttpReply>>(std::move(download));
      }
    }
    std::move(sender).send(std::move(found));
  }

  // A lookahead under way. Dropped, it lets its task end without opening a download.
  struct PendingLookahead {
    explicit PendingLookahead(std::size_t index) : index(index) {}
    ~PendingLookahead() {
      dropped.cancel();
      may_open.cancel();
    }

    const std::size_t index;
    OneShotReceiver<Lookahead> receiver;
    CancellationToken may_open;
    CancellationToken dropped;
  };

  // Absent when nothing was read ahead for this file.
  Task<std::optional<Lookahead>> take_lookahead(std::size_t index) {
    const auto pending = std::move(lookahead_);
    if (!pending || pending->index != index) co_return std::nullopt;
    pending->may_open.cancel();
    co_return co_await pending->receiver.receive(token_);
  }

  const RoundPlan& plan_;
  ConflictDecider& decider_;
  ExportEventSink& sink_;
  const CancellationToken& token_;
  ResultSet results_{plan_.paths.size()};
  ConflictPolicy policy_ = plan_.policy;
  std::optional<FailureReason> stopped_by_;
  std::uint64_t completed_ = 0;
  std::size_t longest_name_ = NAME_MAX;
  std::unique_ptr<PendingLookahead> lookahead_;
};

}  // namespace

Task<std::optional<ResultSetError>> run_job(const RoundPlan& plan, ConflictDecider& decider,
                                            ExportEventSink& sink, CancellationToken token) {
  Run run(plan, decider, sink, token);
  co_return co_await run.run();
}

}  // namespace orvi::exporter
