/*
 * Asks the connected camera for its identity, battery, cards and current card, one request after
 * another, and turns the result into the JSON the page receives. `refresh_device_status` gets the
 * session's client and the camera's endpoint list, `fetch_device_status` reads the parts, and
 * `write_device_status` builds the object or passes the error on. A single part that fails leaves
 * a gap, but a refresh in which the parts asked for were all lost fails. The session lock is taken
 * only for single reads and writes, not across a request.
 */
#include "session/device_status.h"

#include <algorithm>

#include "session/first_version.h"

namespace orvi::session {
namespace {

// Both forms are accepted because a selection is stored as the page sent it: "cfe" and
// "/ccapi/ver110/contents/cfe" mean the same card.
bool is_called(const ccapi::StorageInfo& storage, const std::string& name) {
  return storage.name == name || storage.path == name;
}

// Whether the camera answered any of the parts asked for.
struct Answers {
  std::optional<ccapi::CameraError> first_lost;
  bool any = false;
};

// Gives the parsed part, or nothing if it is not to be had, and records in `answers` how the
// request went. An endpoint that the camera does not list sends no request and leaves `answers`
// alone.
template <class T>
Task<std::optional<T>> read_endpoint(const ccapi::CameraClient& client, const ccapi::ApiList& list,
                                     std::string_view suffix,
                                     ccapi::CameraResult<T> (*parse)(std::string_view),
                                     Answers& answers) {
  const auto path = ccapi::find_api_path(list, suffix);
  if (!path) co_return std::nullopt;
  // Works on a copy with a limit on the reply's size, so the caller's client keeps its own limits
  // for larger transfers.
  const ccapi::CameraClient small = ccapi::for_small_replies(client);
  auto part = co_await ccapi::get_parsed(small, *path, parse);
  // A reply that cannot be read, or that refuses, is still an answer.
  const bool is_lost = !part && part.error().kind == ccapi::CameraErrorKind::ConnectionLost;
  // Later losses do not replace the first, which is the one reported if nothing is answered.
  if (is_lost && !answers.first_lost) answers.first_lost = part.error();
  answers.any = answers.any || !is_lost;
  if (!part) co_return std::nullopt;
  co_return std::move(*part);
}

// The list is fetched first because it decides which parts can be asked for. Its failure is mapped
// like a lost status, so the page sees the same kinds of error either way.
Task<CommandResult<DeviceStatus>> refresh_device_status(AppState& state) {
  const auto camera = camera_client(state);
  if (!camera) co_return camera.error();
  const auto list = co_await ccapi::fetch_api_list(state, camera->client, camera->access_url);
  if (!list) co_return status_error(list.error());
  auto status = co_await fetch_device_status(state, camera->client, **list);
  // A camera that has stopped answering is no camera with nothing to report.
  if (status && status->unanswered) co_return status_error(*status->unanswered);
  // May still hold an error: NotConnected, if the session lost its camera while the list was
  // awaited.
  co_return std::move(status);
}

// The session keeps no friendly name, so the best of what it has stands in.
Json write_session_camera(const shell::SessionCamera& camera) {
  // The nickname comes first, then the model name, then the address. A camera with neither name is
  // shown by its address.
  const auto& fallback = camera.model_name.empty() ? camera.access_url : camera.model_name;
  return write_camera({camera.udn, camera.nickname.value_or(fallback), camera.model_name,
                       camera.serial_number, camera.access_url, camera.nickname});
}

}  // namespace

Task<CommandResult<DeviceStatus>> fetch_device_status(AppState& state,
                                                      const ccapi::CameraClient& client,
                                                      const ccapi::ApiList& list) {
  // A copy, so the status goes on describing this camera if the session changes during the
  // requests below.
  const auto camera = state.session.lock()->camera;
  if (!camera) co_return shell::not_connected();

  DeviceStatus status{*camera};
  Answers answers;
  const auto information = co_await read_endpoint(client, list, "deviceinformation",
                                                  ccapi::parse_device_information, answers);
  if (information) status.information = *information;
  status.battery = co_await read_endpoint(client, list, "battery", ccapi::parse_battery, answers);
  const auto storages = co_await read_endpoint(client, list, "storage", parse_storages, answers);
  if (storages) status.storages = *storages;
  status.current_storage =
      co_await read_endpoint(client, list, "currentstorage", ccapi::parse_current_storage, answers);
  // Read after the requests, so a choice made while they were under way is included.
  status.selected_storage = state.session.lock()->selected_storage;
  // If no part was asked for, `any` is false too, but `first_lost` is empty, so the status does
  // not count as unanswered.
  if (!answers.any) status.unanswered = answers.first_lost;

  // When the information was not read, the version is absent and the stored one stays.
  update_device_identity(state, {.firmware_version = status.information.firmwareversion});
  co_return std::move(status);
}

// Both values change under one lock, so a reader does not see one of them half way through an
// update.
void update_device_identity(AppState& state, const shell::DeviceIdentity& news) {
  const auto identity = state.device_identity.lock();
  if (news.api_version) identity->api_version = news.api_version;
  if (news.firmware_version) identity->firmware_version = news.firmware_version;
}

// Busy becomes DeviceBusy, a lost connection ConnectionFailed, and the rest StatusFailed.
CommandError status_error(const ccapi::CameraError& error) {
  const bool is_busy = error.kind == ccapi::CameraErrorKind::Retryable;
  return lost_or(is_busy ? CommandErrorKind::DeviceBusy : CommandErrorKind::StatusFailed, error);
}

Json write_camera(const ccapi::DiscoveredCamera& camera) {
  return {{"udn", camera.udn},
          {"friendlyName", camera.friendly_name},
          {"modelName", camera.model_name},
          {"serialNumber", camera.serial_number},
          {"nickname", or_null(camera.nickname)},
          {"accessUrl", camera.access_url}};
}

// Null stands for a battery that was not read; an object with null fields stands for one that was
// read but left something out. A level of "85" is no known word and gives a null level.
Json write_battery(const std::optional<ccapi::BatteryStatus>& battery) {
  if (!battery) return nullptr;
  return {{"name", or_null(battery->name)},
          {"level", or_null(ccapi::word_of(battery->level))},
          {"quality", or_null(battery->quality)}};
}

Json write_storages(const std::vector<ccapi::StorageInfo>& storages,
                    const std::optional<ccapi::CurrentStorage>& current,
                    const std::optional<std::string>& selected) {
  return json_array_of(storages, [&](const ccapi::StorageInfo& storage) {
    // Compared by path. If the camera named no current card, this is false for each one.
    const bool is_current = current && current->path == storage.path;
    // The current card counts as selected only while nothing is chosen. With sd current and "cfe"
    // chosen, sd is current but not selected, and cfe the reverse.
    return Json{{"name", storage.name},
                {"path", storage.path},
                {"readWrite", ccapi::is_read_write(storage)},
                {"maxSize", or_null(storage.maxsize)},
                {"spaceSize", or_null(storage.spacesize)},
                {"contentsNumber", or_null(storage.contentsnumber)},
                {"isCameraCurrent", is_current},
                {"isSelected", selected ? is_called(storage, *selected) : is_current}};
  });
}

CommandResult<> write_device_status(const CommandResult<DeviceStatus>& status) {
  if (!status) return status.error();
  // The names bind by position, so they must follow the order of the fields in `DeviceStatus`.
  const auto& [camera, information, battery, storages, current, selected, unanswered] = *status;
  // The serial number falls back to the one from discovery if the camera's information lacks it.
  return Json{{"camera", write_session_camera(camera)},
              {"firmwareVersion", or_null(information.firmwareversion)},
              {"serialNumber", information.serialnumber.value_or(camera.serial_number)},
              {"battery", write_battery(battery)},
              {"storages", write_storages(storages, current, selected)},
              {"currentStorage", current ? Json(current->path) : Json()},
              {"selectedStorage", or_null(selected)}};
}

Task<CommandResult<>> get_device_status(AppState& state) {
  co_return write_device_status(co_await refresh_device_status(state));
}

// Refreshes first, so that the name is checked against the cards present now and a lost camera
// leaves the old choice in place.
Task<CommandResult<>> select_storage(AppState& state, const std::string& name) {
  const auto status = co_await refresh_device_status(state);
  if (!status) co_return status.error();
  if (std::ranges::none_of(status->storages, [&](auto& other) { return is_called(other, name); })) {
    co_return CommandError{CommandErrorKind::UnknownStorage, "相机上没有这块存储介质"};
  }
  // Stored before the second refresh, so that the answer already shows it. If that refresh fails,
  // the choice remains.
  state.session.lock()->selected_storage = name;
  co_return co_await get_device_status(state);
}

}  // namespace orvi::session
