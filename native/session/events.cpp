/*
 * Collects the camera's events in two ways: `watch_events` holds a poll open for a while and then
 * releases the event state, whereas `poll_events` asks once within a short limit and logs a
 * failure. Both take the session's client, look up the polling path under a `Probe`, and answer
 * `supported` false if the camera lists none. Otherwise the parsed events go through
 * `write_camera_events`, which adds the session's selected card.
 */
#include "session/events.h"

#include <algorithm>

#include "base/text.h"
#include "base/wait.h"
#include "log/log.h"
#include "session/device_status.h"
#include "session/first_version.h"

namespace orvi::session {
namespace {

constexpr std::uint64_t kDefaultHoldMs = 4000;
constexpr std::uint64_t kShortestHoldMs = 200;
constexpr std::uint64_t kLongestHoldMs = 30000;

// 502 and 504 are a gateway's report that it got no proper answer from behind it, so they count as
// a lost connection, not as a refusal by the camera.
CommandError map_event_error(const ccapi::CameraError& error) {
  const bool is_gateway_failure = error.is_status(502) || error.is_status(504);
  return is_gateway_failure ? command_error(CommandErrorKind::ConnectionFailed, error)
                            : status_error(error);
}

// The time limit of the requests that tell whether the camera is alive.
class Probe {
 public:
  // The limit runs from construction, not from the first request, and requests that share the
  // token share what is left of it.
  Probe(const asio::any_io_executor& strand, Duration limit)
      : limit_(limit), time_limit_(strand, Clock::now() + limit) {}

  const CancellationToken& token() const { return time_limit_.token(); }

  // Checks the limit first: a request cut off by it ends with an error of its own, which would
  // hide the real cause.
  CommandError error_for(const ccapi::CameraError& error) const {
    if (!time_limit_.is_over()) return map_event_error(error);
    return {CommandErrorKind::ConnectionFailed,
            concat("探活超过 ", whole_milliseconds(limit_), " ms 没有回应")};
  }

 private:
  Duration limit_;
  TimeLimit time_limit_;
};

// Absent when the camera offers no events.
Task<CommandResult<std::optional<std::string>>> find_polling_path(AppState& state,
                                                                  const SessionClient& camera,
                                                                  const Probe& probe) {
  const auto list =
      co_await ccapi::fetch_api_list(state, camera.client, camera.access_url, probe.token());
  if (!list) co_return probe.error_for(list.error());
  const auto path = ccapi::find_api_path(**list, "event/polling");
  // A success without a path. Callers check the outer result for an error first and the inner one
  // for a path second.
  if (!path) co_return std::nullopt;
  auto sendable = sendable_path(*path);
  // No request was involved, so the error is mapped directly and cannot be mistaken for an expired
  // limit.
  if (!sendable) co_return map_event_error(sendable.error());
  co_return std::move(*sendable);
}

// Null `events` stands for a camera that offers none.
Json write_camera_events(AppState& state, const ccapi::CameraEvents* events) {
  // Has to outlive the names bound below, which refer into it when `events` is null.
  const ccapi::CameraEvents none;
  // Bound by position, so the names must follow the order of the fields in `CameraEvents`.
  const auto& [battery, storages, current, added, deleted, updated] = events ? *events : none;
  const auto selected = state.session.lock()->selected_storage;
  // Events that bring no news still give `supported` true. Null `storages` means that nothing was
  // said about the cards, while an empty list would mean that there are none.
  return {{"supported", events != nullptr},
          {"battery", write_battery(battery)},
          {"storages", storages ? write_storages(*storages, current, selected) : Json()},
          {"currentStorage", current ? Json(current->path) : Json()},
          {"added", added},
          {"deleted", deleted},
          {"updated", updated}};
}

// The camera answers event polls beside its other requests, so they pass no request gate: a poll
// held for seconds would otherwise hold back every click.
//
// The connection of a poll that we give up on is closed, so that an answer which still comes cannot
// be taken for the reply to another request.
Task<ccapi::CameraResult<ccapi::CameraEvents>> long_poll(const ccapi::CameraClient& client,
                                                         const std::string& path, Duration hold) {
  const auto strand = co_await asio::this_coro::executor;
  // Starts only here, so the time spent on finding the path does not shorten the hold.
  const TimeLimit limit(strand, Clock::now() + hold);
  auto events =
      co_await ccapi::get_parsed(client, path + "?continue=on", parse_events, limit.token());
  // A hold that runs out is the normal end of a quiet poll and gives empty events. An answer that
  // did arrive is kept, even if the limit has passed meanwhile.
  if (!events && limit.is_over()) co_return ccapi::CameraEvents();
  co_return std::move(events);
}

// A failure here is only logged, so it cannot spoil the events already received.
Task<> release_event_state(const ccapi::CameraClient& client, const std::string& path) {
  const auto response = co_await ccapi::delete_response(client, path);
  if (response) co_return;
  logging::debug(logging::kCommands, "释放事件状态失败（多半是它自己已经释放了）",
                 {{"kind", logging::Display{ccapi::debug_camera_error(response.error())}}});
}

Task<CommandResult<>> short_poll(AppState& state, const SessionClient& camera, Duration limit) {
  const auto strand = co_await asio::this_coro::executor;
  // One limit covers both the path lookup and the poll: time used by the first is missing from the
  // second.
  const Probe probe(strand, limit);
  const auto path = co_await find_polling_path(state, camera, probe);
  if (!path) co_return path.error();
  if (!*path) co_return write_camera_events(state, nullptr);
  // Asks without `continue=on`, unlike the held poll, and passes no request gate either.
  const auto events = co_await ccapi::get_parsed(ccapi::without_gate(camera.client), **path,
                                                 parse_events, probe.token());
  if (!events) co_return probe.error_for(events.error());
  co_return write_camera_events(state, &*events);
}

}  // namespace

Task<CommandResult<>> watch_events(AppState& state, Duration probe_limit,
                                   std::optional<std::uint64_t> hold_ms) {
  const auto camera = camera_client(state);
  if (!camera) co_return camera.error();
  const auto strand = co_await asio::this_coro::executor;
  // Limits the path lookup alone; the poll that follows has the hold as its limit.
  const Probe probe(strand, probe_limit);
  const auto path = co_await find_polling_path(state, *camera, probe);
  if (!path) co_return path.error();
  if (!*path) co_return write_camera_events(state, nullptr);

  // An absent value gives 4000 ms, 50 is raised to 200, and 60000 is lowered to 30000.
  const std::chrono::milliseconds hold(
      std::clamp(hold_ms.value_or(kDefaultHoldMs), kShortestHoldMs, kLongestHoldMs));
  const auto beside = ccapi::without_gate(camera->client);
  const auto events = co_await long_poll(beside, **path, hold);
  // Comes before the result is checked, so the state is also released after a poll that failed or
  // ran out.
  co_await release_event_state(beside, **path);
  if (!events) co_return map_event_error(events.error());
  co_return write_camera_events(state, &*events);
}

Task<CommandResult<>> poll_events(AppState& state, Duration probe_limit) {
  const auto camera = camera_client(state);
  if (!camera) co_return camera.error();
  // Taken before the lookup, so the logged time covers both requests. A session without a camera
  // has already returned and logs nothing here.
  const TimePoint start = Clock::now();
  auto events = co_await short_poll(state, *camera, probe_limit);
  if (!events) {
    logging::warn(logging::kCommands, "探活失败",
                  {{"kind", logging::Display{name_of(events.error().kind)}},
                   {"elapsed_ms", whole_milliseconds(Clock::now() - start)}});
  }
  co_return std::move(events);
}

}  // namespace orvi::session
