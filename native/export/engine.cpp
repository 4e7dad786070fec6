#include "export/engine.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>

#include <boost/asio/co_spawn.hpp>

#include "base/one_shot.h"
#include "base/runtime.h"
#include "base/text.h"
#include "base/wait.h"
#include "ccapi/content_metadata.h"
#include "export/part_file.h"
#include "log/log.h"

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

// How the blocking end of a file went: its last bytes written, the file flushed, renamed onto its
// name and the name flushed.
enum class PublishOutcome { Published, NotWritten, NotFlushed, NotRenamed, NameNotFlushed };

// The camera answers one request at a time, so the program's own work on the disk is done while a
// request is on the wire: a file's name is tested and its part file made while the file before it
// downloads, and a file is published while the next file's requests go out, in tasks of their own.
// The run awaits a file's publishing before it reports anything of the next file. At most one file
// is being published and one prepared. Once a publishing has failed and stopped the run, nothing
// more is asked of the user or of the camera: the run looks whether the publishing has ended
// before each question and each request.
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
    co_await export_files();
    co_await drop_preparation();
    co_await settle_publishing();
    if (!error_) error_ = finish();
    if (error_) record_the_rest(unprocessed_result);
    co_return error_;
  }

 private:
  Task<> export_files() {
    for (std::size_t i = 0; i < plan_.paths.size(); ++i) {
      if (token_.is_cancelled() || stopped_by_ || error_) break;
      const std::optional<FileResult> result = co_await export_file(i);
      if (!result) continue;  // being published, or left to the end of the run
      co_await settle_publishing();
      // A file handled while the publishing that stopped the run went on is one it never reached.
      if (has_stopped()) break;
      record(*result);
    }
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

  bool has_stopped() const { return stopped_by_ || error_; }

  // Whether the run has stopped, by what is known or by a publishing that has just ended.
  Task<bool> has_stopped_by_now() {
    if (publishing_ && publishing_->has_ended->load()) co_await settle_publishing();
    co_return has_stopped();
  }

  RoundState final_state() const {
    if (token_.is_cancelled()) return RoundState::Cancelled;
    if (stopped_by_ == FailureReason::ConnectionLost) return RoundState::Interrupted;
    return stopped_by_ ? RoundState::Failed : RoundState::Completed;
  }

  // The result of a file that was handled, in turn.
  void record(const FileResult& result) {
    error_ = results_.record_result(result);
    if (error_) return;
    sink_.on_file_done(result);
    ++completed_;
    if (result.failure == FailureReason::DeviceBusy) is_camera_busy_ = true;
    if (result.failure == FailureReason::ConnectionLost ||
        result.failure == FailureReason::DiskFull) {
      stopped_by_ = result.failure;
    }
  }

  template <class MakeResult>
  std::optional<ResultSetError> record_the_rest(MakeResult make_result) {
    for (const std::string& path : plan_.paths) {
      if (results_.has_result(path)) continue;
      const FileResult result = make_result(path);
      if (auto error = results_.record_result(result)) return error;
      sink_.on_file_done(result);
    }
    return std::nullopt;
  }

  // Absent when the file is being published, or when the file before it stopped the run.
  Task<std::optional<FileResult>> export_file(std::size_t index) {
    const std::string& path = plan_.paths[index];
    const FileEnding ending(path, token_);
    const std::string name(after_last(path, '/'));
    if (!is_safe_file_name(name, longest_name_))
      co_return ending.failed(FailureReason::TargetUnwritable);
    // The client would refuse it as a lost connection, which stops the round and is resumed
    // forever.
    if (!ccapi::is_content_path(path)) co_return ending.failed(FailureReason::Other);

    auto [is_name_taken, part] = co_await take_preparation(index);
    if (is_name_taken) {
      const std::optional<ConflictDecision> decision = co_await settle_conflict(name);
      if (!decision) co_return std::nullopt;
      if (decision == ConflictDecision::Skip) co_return ending.skipped();
      if (decision == ConflictDecision::Cancel) {
        token_.cancel();
        co_return ending.cancelled();
      }
      part = co_await run_blocking([&] { return PartFile::create(plan_.folder); });
    }
    if (!part) co_return ending.failed(FailureReason::TargetUnwritable);

    if (co_await has_stopped_by_now()) {
      co_await discard(std::move(part));
      co_return std::nullopt;
    }
    const auto metadata = co_await ask_information(path);
    if (!metadata || !metadata->filesize) {
      co_await discard(std::move(part));
      co_return metadata ? ending.failed(FailureReason::NotFound) : ending.after(metadata.error());
    }
    const std::uint64_t size = *metadata->filesize;
    if (co_await has_stopped_by_now()) {
      co_await discard(std::move(part));
      co_return std::nullopt;
    }
    auto download = co_await ccapi::open_stream(plan_.client, path, token_);
    if (!download) {
      co_await discard(std::move(part));
      co_return ending.after(download.error());
    }
    // Nothing of this file is told before the file before it has its result.
    co_await settle_publishing();
    if (has_stopped()) {
      co_await discard(std::move(part));
      co_return std::nullopt;
    }

    const auto transferred = co_await transfer(index, name, size, *download, part);
    if (part) co_await discard(std::move(part));
    co_return transferred;
  }

  // After a file that the camera refused as busy, the camera is asked again and again, further and
  // further apart, until it answers.
  Task<ccapi::CameraResult<ccapi::ContentMetadata>> ask_information(const std::string& path) {
    if (!is_camera_busy_)
      co_return co_await ccapi::fetch_content_metadata(plan_.client, path, token_);
    const BusyWait& wait = plan_.busy_wait;
    logging::info(logging::kCommands, "相机一直忙：等它空下来再问下一个文件",
                  {{"patience_ms", whole_milliseconds(wait.patience)}});
    const TimePoint give_up = Clock::now() + wait.patience;
    for (Duration delay = wait.first;; delay = std::min(2 * delay, wait.longest)) {
      co_await sleep_until(std::min(Clock::now() + delay, give_up), token_);
      if (token_.is_cancelled()) co_return ccapi::connection_lost_error("导出已取消");
      auto metadata = co_await ccapi::fetch_content_metadata(plan_.client, path, token_);
      const bool is_busy = !metadata && metadata.error().kind == CameraErrorKind::Retryable;
      if (!is_busy) is_camera_busy_ = false;
      if (!is_busy || Clock::now() >= give_up) co_return metadata;
    }
  }

  // Deleting a large file blocks too.
  static Task<> discard(std::unique_ptr<PartFile> part) {
    co_await run_blocking([&] {
      part.reset();
      return true;
    });
  }

  // What a file needs of the disk before the camera is asked about it: the test of its name, when
  // a conflict can matter, and for a free name its part file.
  struct Preparation {
    bool is_name_taken = false;
    std::unique_ptr<PartFile> part;  // null when it could not be made
  };

  // Blocks.
  static Preparation prepare(const std::filesystem::path& folder, const std::string& name,
                             bool tests_name) {
    Preparation prepared;
    prepared.is_name_taken = tests_name && is_taken(folder / name);
    if (!prepared.is_name_taken) prepared.part = PartFile::create(folder);
    return prepared;
  }

  // Done while the file before downloads, when nothing decides about the name in between: not when
  // the file before takes that name (letter case aside, for file systems that ignore it).
  void prepare_ahead(const asio::any_io_executor& executor, std::size_t index,
                     const std::string& current_name) {
    if (index >= plan_.paths.size() || token_.is_cancelled()) return;
    const std::string& path = plan_.paths[index];
    const std::string name(after_last(path, '/'));
    if (!is_safe_file_name(name, longest_name_) || !ccapi::is_content_path(path) ||
        ascii_lower(name) == ascii_lower(current_name)) {
      return;
    }
    preparing_.emplace(index);
    asio::co_spawn(executor,
                   prepare_in_turn(plan_.folder, name, policy_ != ConflictPolicy::Overwrite,
                                   preparing_->prepared.make_sender()),
                   [](std::exception_ptr crash) {
                     if (crash) std::rethrow_exception(crash);
                   });
  }

  // Owns all that it uses.
  static Task<> prepare_in_turn(std::filesystem::path folder, std::string name, bool tests_name,
                                OneShotSender<Preparation> sender) {
    auto prepared = co_await run_blocking([&] { return prepare(folder, name, tests_name); });
    std::move(sender).send(std::move(prepared));
  }

  // The file's preparation: the one made ahead, or one made now, once the file before has taken
  // its name.
  Task<Preparation> take_preparation(std::size_t index) {
    if (preparing_ && preparing_->index == index) {
      auto prepared = co_await preparing_->prepared.receive({});
      preparing_.reset();
      if (prepared) co_return std::move(*prepared);
    }
    co_await drop_preparation();
    co_await settle_publishing();
    const std::string name(after_last(plan_.paths[index], '/'));
    const bool tests_name = policy_ != ConflictPolicy::Overwrite;
    co_return co_await run_blocking([&] { return prepare(plan_.folder, name, tests_name); });
  }

  // One made ahead for a file that the run does not reach.
  Task<> drop_preparation() {
    if (!preparing_) co_return;
    auto prepared = co_await preparing_->prepared.receive({});
    preparing_.reset();
    if (prepared) co_await discard(std::move(prepared->part));
  }

  // For a name that is taken: Overwrite, Skip or Cancel. Absent when the file before this one
  // stopped the run, which then asks nothing.
  Task<std::optional<ConflictDecision>> settle_conflict(const std::string& name) {
    if (policy_ == ConflictPolicy::Skip) co_return ConflictDecision::Skip;
    // The page hears of the file before this one first.
    co_await settle_publishing();
    if (has_stopped()) co_return std::nullopt;
    const std::filesystem::path final_path = plan_.folder / name;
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

  // Streams the file into `part`. Absent when its publishing has begun, which then owns `part`.
  Task<std::optional<FileResult>> transfer(std::size_t index, const std::string& name,
                                           std::uint64_t size, HttpReply& reply,
                                           std::unique_ptr<PartFile>& part) {
    const std::string& path = plan_.paths[index];
    const FileEnding ending(path, token_);
    prepare_ahead(co_await asio::this_coro::executor, index + 1, name);

    // With a stated length the parser ends the body at the last byte, so the piece that brings
    // the size is the last one, and the next request can go out at once.
    const bool is_length_stated = reply.content_length() == size;
    // The small pieces of a slow link are gathered into one write, and so into one trip to the
    // blocking pool, for a short while, so that progress still moves on a link that trickles. A
    // large piece is written as it lies in the client's buffer.
    std::string staged;
    TimePoint staged_since;
    std::uint64_t written = 0;
    const auto received = [&] { return written + staged.size(); };
    for (;;) {
      if (token_.is_cancelled()) co_return ending.cancelled(received());
      const auto piece = co_await ccapi::read_chunk(reply, plan_.client.timeouts.chunk, token_);
      if (!piece) co_return ending.after(piece.error(), received());
      if (piece->empty() && received() == size) break;
      if (piece->empty() || piece->size() > size - received()) {
        co_return ending.failed(FailureReason::IntegrityMismatch, received());
      }
      if (is_length_stated && received() + piece->size() == size) {
        staged += *piece;  // written with the publishing
        break;
      }
      const TimePoint now = Clock::now();
      if (staged.empty()) staged_since = now;
      if (staged.size() + piece->size() < kGatheredWrite && now - staged_since < kGatheringTime) {
        staged += *piece;
        continue;
      }
      const bool appended = co_await run_blocking(
          [&] { return (staged.empty() || part->append(staged)) && part->append(*piece); });
      if (!appended) co_return ending.failed(FailureReason::DiskFull);
      written += staged.size() + piece->size();
      staged.clear();
      sink_.on_progress({completed_, plan_.paths.size(), path, written, size});
    }
    publishing_.emplace(index, size, !staged.empty());
    asio::co_spawn(co_await asio::this_coro::executor,
                   publish(std::move(part), std::move(staged), name,
                           publishing_->ending.make_sender(), publishing_->has_ended),
                   [](std::exception_ptr crash) {
                     if (crash) std::rethrow_exception(crash);
                   });
    co_return std::nullopt;
  }

  // Owns all that it uses: the run may end before it does.
  static Task<> publish(std::unique_ptr<PartFile> part, std::string last_bytes, std::string name,
                        OneShotSender<PublishOutcome> sender,
                        std::shared_ptr<std::atomic<bool>> has_ended) {
    const PublishOutcome ending = co_await run_blocking([&] {
      const PublishOutcome ending = end_of(*part, last_bytes, name);
      part.reset();  // deleted when it was not renamed
      return ending;
    });
    if (std::move(sender).send(ending)) has_ended->store(true);
  }

  // Blocks.
  static PublishOutcome end_of(PartFile& part, const std::string& last_bytes,
                               const std::string& name) {
    if (!last_bytes.empty() && !part.append(last_bytes)) return PublishOutcome::NotWritten;
    if (!part.finish()) return PublishOutcome::NotFlushed;
    switch (part.publish(name)) {
      case PartFile::Publication::Published:
        return PublishOutcome::Published;
      case PartFile::Publication::NameNotFlushed:
        return PublishOutcome::NameNotFlushed;
      case PartFile::Publication::NotRenamed:
        break;
    }
    return PublishOutcome::NotRenamed;
  }

  // Waits for the file being published, if any, and records its result.
  Task<> settle_publishing() {
    if (!publishing_) co_return;
    const std::optional<PublishOutcome> ending = co_await publishing_->ending.receive({});
    const std::size_t index = publishing_->index;
    const std::uint64_t size = publishing_->size;
    const bool has_last_bytes = publishing_->has_last_bytes;
    publishing_.reset();

    const std::string& path = plan_.paths[index];
    const FileEnding file(path, token_);
    if (ending == PublishOutcome::Published && has_last_bytes) {
      sink_.on_progress({completed_, plan_.paths.size(), path, size, size});
    }
    if (!ending) {
      record(file.failed(FailureReason::Other));
    } else if (*ending == PublishOutcome::Published) {
      record(file.succeeded(size));
    } else if (*ending == PublishOutcome::NotRenamed) {
      record(file.failed(FailureReason::TargetUnwritable, size));
    } else if (*ending == PublishOutcome::NameNotFlushed) {
      // Its data is on the disk; only its name may be lost with a power cut.
      logging::warn(logging::kCommands,
                    "文件已写完并改名，但目录没能刷到磁盘：断电后这个名字可能丢失",
                    {{"folder", plan_.folder.string()}, {"name", after_last(path, '/')}});
      record(file.failed(FailureReason::DiskFull));
    } else {
      record(file.failed(FailureReason::DiskFull));
    }
  }

  // A file whose last bytes, flush and rename are under way.
  struct Publishing {
    Publishing(std::size_t index, std::uint64_t size, bool has_last_bytes)
        : index(index), size(size), has_last_bytes(has_last_bytes) {}

    const std::size_t index;
    const std::uint64_t size;
    const bool has_last_bytes;
    OneShotReceiver<PublishOutcome> ending;
    // Set once the ending is sent, so that the run can look without waiting.
    const std::shared_ptr<std::atomic<bool>> has_ended = std::make_shared<std::atomic<bool>>();
  };

  const RoundPlan& plan_;
  ConflictDecider& decider_;
  ExportEventSink& sink_;
  const CancellationToken& token_;
  ResultSet results_{plan_.paths.size()};
  ConflictPolicy policy_ = plan_.policy;
  std::optional<FailureReason> stopped_by_;
  bool is_camera_busy_ = false;  // since a file failed for it
  std::optional<ResultSetError> error_;
  std::uint64_t completed_ = 0;
  std::size_t longest_name_ = NAME_MAX;
  std::optional<Publishing> publishing_;

  // A file's preparation under way in a task of its own.
  struct Preparing {
    explicit Preparing(std::size_t index) : index(index) {}

    const std::size_t index;
    OneShotReceiver<Preparation> prepared;
  };
  std::optional<Preparing> preparing_;
};

}  // namespace

Task<std::optional<ResultSetError>> run_job(const RoundPlan& plan, ConflictDecider& decider,
                                            ExportEventSink& sink, CancellationToken token) {
  Run run(plan, decider, sink, token);
  co_return co_await run.run();
}

}  // namespace orvi::exporter
