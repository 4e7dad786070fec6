/*
 * Finds cameras and makes one of them the session's camera. discover_cameras stores its result
 * with a time stamp, and connect_camera can reuse that list instead of searching again. Connecting
 * then asks the camera for its API list, records the newest version, adopts the camera into the
 * session and answers with its status. An error at any step ends the sequence and is returned to
 * the caller.
 */
#include "session/connection.h"

#include <algorithm>

#include "base/text.h"
#include "ccapi/api_list.h"
#include "log/log.h"
#include "session/device_status.h"

namespace orvi::session {
namespace {

using namespace std::chrono_literals;
using ccapi::DiscoveredCamera;

// Held in milliseconds because discover_cameras uses its count, 6000, as both default and upper
// bound.
constexpr std::chrono::milliseconds kLongestSearch = 6s;
constexpr auto kDiscoveryStaysFresh = 5s;
// A camera may ask its owner before it answers a new peer for the first time.
constexpr auto kCapabilityQueryLimit = 30s;

Task<CommandResult<DiscoveredCamera>> find_camera(AppState& state, const Discover& discover,
                                                  const std::string& udn) {
  std::vector<DiscoveredCamera> cameras;
  const auto last = state.last_discovery.copy();
  // A list 4 s old is reused and one 5 s old is not.
  if (last && Clock::now() - last->at < kDiscoveryStaysFresh) cameras = *last->cameras;
  // A fresh but empty list also leads to a new search. A fresh list that merely lacks this UDN
  // does not, and ends in CameraNotFound.
  if (cameras.empty()) {
    auto found = co_await discover(kLongestSearch);
    if (!found) co_return command_error(CommandErrorKind::DiscoveryFailed, found.error());
    cameras = std::move(*found);
  }
  const auto camera = std::ranges::find(cameras, udn, &DiscoveredCamera::udn);
  if (camera != cameras.end()) co_return *camera;
  co_return CommandError{CommandErrorKind::CameraNotFound,
                         "该相机已不在可连接列表中（请重新查找）"};
}

Task<CommandResult<ccapi::SharedApiList>> query_capabilities(AppState& state,
                                                             const std::string& access_url) {
  // The long limit applies to this client only; connect_camera builds another with the default
  // limits for the status.
  const auto client = build_own_client(access_url, {.request = kCapabilityQueryLimit});
  if (!client) co_return client.error();
  const TimePoint start = Clock::now();
  const auto list = co_await ccapi::fetch_api_list(state, *client, access_url);
  if (list) co_return *list;
  logging::warn(logging::kCommands, "连接相机失败：相机没有回应能力查询",
                {{"elapsed_ms", whole_milliseconds(Clock::now() - start)},
                 {"error_kind", ccapi::log_name(list.error().kind)}});
  co_return command_error(CommandErrorKind::ConnectionFailed, list.error());
}

// The greatest group name is the newest API version that the camera speaks.
template <class Groups>
std::optional<std::string> newest_group(const Groups& groups) {
  // rbegin must not be dereferenced on an empty container. The result relies on the groups being
  // sorted by name.
  if (groups.empty()) return std::nullopt;
  return groups.rbegin()->first;
}

std::optional<CommandError> adopt_camera(AppState& state, const DiscoveredCamera& camera) {
  // Held until the return, so other threads that take this lock never see a half-changed session.
  const auto session = state.session.lock();
  session->connection = shell::ConnectionState::Connecting;
  // Reconnecting to the same camera keeps the chosen storage; another camera's storage would mean
  // nothing here.
  if (session->camera && session->camera->udn != camera.udn) {
    session->camera.reset();
    session->selected_storage.reset();
  }
  if (trim(camera.udn).empty()) {
    return CommandError{CommandErrorKind::InvalidCamera, "相机缺少 UDN，无法区分设备"};
  }
  if (trim(camera.access_url).empty()) {
    return CommandError{CommandErrorKind::InvalidCamera, "相机未提供访问地址，无法连接"};
  }
  session->camera = {camera.udn, camera.model_name, camera.serial_number, camera.access_url,
                     camera.nickname};
  session->connection = shell::ConnectionState::Connected;
  return std::nullopt;
}

}  // namespace

Task<CommandResult<>> discover_cameras(AppState& state, const Discover& discover,
                                       std::optional<std::uint64_t> timeout_ms) {
  const std::uint64_t longest = kLongestSearch.count();
  // Clamped while still unsigned, so a huge number cannot turn negative in the conversion. No
  // value gives 6000 ms, 0 gives 1 and 10000 gives 6000.
  const std::chrono::milliseconds time_limit(
      std::clamp<std::uint64_t>(timeout_ms.value_or(longest), 1, longest));
  const auto cameras = co_await discover(time_limit);
  // A failed search leaves the previous list and its time stamp in place.
  if (!cameras) co_return command_error(CommandErrorKind::DiscoveryFailed, cameras.error());
  *state.last_discovery.lock() = {Clock::now(),
                                  std::make_shared<const std::vector<DiscoveredCamera>>(*cameras)};
  co_return json_array_of(*cameras, write_camera);
}

Task<CommandResult<>> connect_camera(AppState& state, const Discover& discover,
                                     const std::string& udn) {
  // Cleared before the first wait, so nothing cached from an earlier connection serves the new
  // one, even when the same camera is chosen again.
  shell::clear_rotation_cache(state);
  shell::clear_capability_cache(state);

  const auto camera = co_await find_camera(state, discover, udn);
  if (!camera) co_return camera.error();
  const auto list = co_await query_capabilities(state, camera->access_url);
  if (!list) co_return list.error();
  update_device_identity(state, {.api_version = newest_group((*list)->groups)});

  // Comes after the search and the capability query, so a camera that is not found or does not
  // answer is never adopted by this call.
  if (const auto invalid = adopt_camera(state, *camera)) co_return *invalid;
  logging::info(logging::kCommands, "已连接相机", {{"model", camera->model_name}});

  const auto client = build_own_client(camera->access_url);
  if (!client) co_return client.error();
  // Reuses the API list fetched above, so the status needs no second capability query.
  co_return write_device_status(co_await fetch_device_status(state, *client, **list));
}

}  // namespace orvi::session
