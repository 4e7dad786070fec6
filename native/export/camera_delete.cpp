/*
 * Deletes the chosen files from the camera one after another and reports each result over a
 * channel. delete_contents turns down an empty selection, a running export or a second delete,
 * then claims the shared running_delete slot and hands its token to run_delete. cancel_delete
 * reaches the same token through that slot. delete_content reduces each attempt to one
 * DeleteOutcome, and run_delete counts these for the closing summary.
 */
#include "export/camera_delete.h"

#include <algorithm>
#include <array>

#include "base/text.h"
#include "session/session_client.h"

namespace orvi::exporter {
namespace {

using ccapi::CameraErrorKind;

enum class DeleteOutcome {
  Deleted,
  AlreadyGone,
  Protected,
  StorageUnavailable,
  Busy,
  Interrupted,
  Cancelled,
  Failed,
};

struct OutcomeTexts {
  const char* name;
  const char* summary_key;
};

// Indexed by the value of DeleteOutcome, so both must keep the same order and length;
// DeleteSummary takes its size from here.
constexpr OutcomeTexts kOutcomes[] = {
    {"Deleted", "deleted"},     {"AlreadyGone", "alreadyGone"},
    {"Protected", "protected"}, {"StorageUnavailable", "storageUnavailable"},
    {"Busy", "busy"},           {"Interrupted", "interrupted"},
    {"Cancelled", "cancelled"}, {"Failed", "failed"}};

using DeleteSummary = std::array<std::uint64_t, std::size(kOutcomes)>;

// Holds the state's running-delete slot, if it was free, until the delete ends.
class DeleteSlot {
 public:
  explicit DeleteSlot(AppState& state) : state_(state) {
    // The lock is kept over both the test and the assignment, so two deletes cannot both find the
    // slot free.
    const auto slot = state_.running_delete.lock();
    if (!*slot) *slot = token;
  }
  ~DeleteSlot() {
    // A DeleteSlot that found the slot taken must not clear it, or it would release the delete
    // that is still running.
    if (is_ours()) state_.running_delete.lock()->reset();
  }

  bool is_ours() const { return state_.running_delete.copy() == token; }

  const CancellationToken token;

 private:
  AppState& state_;
};

// "." and ".." could lead the camera to delete a whole folder, or something that is no content.
// The camera decodes percent escapes before it looks at a path, so they count as what they hide.
bool has_dot_segment(std::string_view path) {
  std::string plain = ascii_lower(path);
  for (const auto& [escape, character] : {std::pair("%2e", "."), {"%2f", "/"}, {"%5c", "/"}}) {
    for (auto at = plain.find(escape); at != plain.npos; at = plain.find(escape, at)) {
      plain.replace(at, 3, character);
    }
  }
  // Only whole segments count: "/a/%2E%2e/b" becomes "/a/../b" and is caught, while a name such as
  // "a..b" passes.
  return std::ranges::any_of(split(plain, "/\\"),
                             [](auto segment) { return segment == "." || segment == ".."; });
}

Task<DeleteOutcome> delete_content(const ccapi::CameraClient& client, const std::string& path) {
  // A path that fails these checks counts as Failed without a request being sent.
  if (!contains(path, "/contents/") || !ccapi::is_content_path(path) || has_dot_segment(path)) {
    co_return DeleteOutcome::Failed;
  }
  const auto response = co_await ccapi::delete_response(client, path);
  if (response) co_return DeleteOutcome::Deleted;
  switch (response.error().kind) {
    case CameraErrorKind::Retryable:
      co_return DeleteOutcome::Busy;
    case CameraErrorKind::ConnectionLost:
      // With the connection lost, it is unknown whether the camera deleted the file. run_delete
      // stops at this outcome.
      co_return DeleteOutcome::Interrupted;
    case CameraErrorKind::NotFound:
      co_return DeleteOutcome::AlreadyGone;
    case CameraErrorKind::StorageUnavailable:
      co_return DeleteOutcome::StorageUnavailable;
    case CameraErrorKind::ContentProtected:
      co_return DeleteOutcome::Protected;
    default:
      co_return DeleteOutcome::Failed;
  }
}

Json write_summary(std::uint64_t total, const DeleteSummary& counts) {
  Json summary = {{"total", total}};
  for (std::size_t i = 0; i < counts.size(); ++i) summary[kOutcomes[i].summary_key] = counts[i];
  return summary;
}

Task<> run_delete(const Paths& paths, const ccapi::CameraClient& client, CancellationToken token,
                  shell::Channel& channel) {
  const std::uint64_t total = paths.size();
  channel.send_event("started", {{"total", total}});

  DeleteSummary counts = {};
  std::uint64_t done = 0;
  // Cancelling is noticed only between files: the token is not passed to delete_content, so a
  // request under way finishes and is still reported.
  while (done < total && !token.is_cancelled() && counts[int(DeleteOutcome::Interrupted)] == 0) {
    // `done` is raised before the request, so the event for the first file already says 1.
    const std::string& path = paths[done++];
    const DeleteOutcome outcome = co_await delete_content(client, path);
    ++counts[int(outcome)];
    channel.send_event("fileDone", {{"done", done},
                                    {"total", total},
                                    {"path", path},
                                    {"outcome", kOutcomes[int(outcome)].name}});
  }
  const auto untried = token.is_cancelled() ? DeleteOutcome::Cancelled : DeleteOutcome::Interrupted;
  // Files never tried are added here so that the counts sum to the total. If the third of five is
  // interrupted after two deletions, the summary has 2 deleted and 3 interrupted. After a full run
  // this adds 0.
  counts[int(untried)] += total - done;
  channel.send_event("finished", {{"summary", write_summary(total, counts)}});
}

}  // namespace

Task<CommandResult<>> delete_contents(const Scope& scope, const Paths& paths,
                                      ChannelHandle on_event) {
  if (paths.empty()) co_return CommandError{CommandErrorKind::NothingSelected, "没有勾选任何文件"};
  if (running_job_count(scope.state) > 0) {
    co_return CommandError{CommandErrorKind::ExportRunning,
                           "正在导出：相机会拒绝与下载并发的删除，等它跑完再删"};
  }
  // Lives until the coroutine ends, so every return below frees the slot, including the one for a
  // missing client.
  const DeleteSlot slot(scope.state);
  if (!slot.is_ours()) {
    co_return CommandError{CommandErrorKind::DeleteRunning, "已经在删了：同一时刻只允许一个删除"};
  }
  const auto client = session::own_session_client(scope.state, scope.timeouts);
  if (!client) co_return client.error();
  co_await run_delete(paths, *client, slot.token, *on_event);
  // The command succeeds even if single files failed; their outcomes travel only in the events.
  co_return Json();
}

bool cancel_delete(AppState& state) {
  const auto token = state.running_delete.copy();
  // Works on a copy, so the slot is not locked during the cancel. True means that a delete was
  // running, not that it has stopped.
  if (token) token->cancel();
  return token.has_value();
}

}  // namespace orvi::exporter
