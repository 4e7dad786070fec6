#include "session/content_info.h"

#include "ccapi/content_metadata.h"

namespace orvi::session {
namespace {

Json write_content_info(const std::string& path, const ccapi::ContentMetadata& metadata) {
  return {{"path", path},
          {"size", or_null(metadata.filesize)},
          {"lastModified", or_null(metadata.lastmodifieddate)},
          {"playtime", or_null(metadata.playtime)}};
}

Task<ccapi::CameraResult<ccapi::ContentMetadata>> fetch_metadata(const ccapi::CameraClient& client,
                                                                 const std::string& path) {
  const auto sendable = sendable_path(path);
  if (!sendable) co_return sendable.error();
  co_return co_await ccapi::fetch_content_metadata(client, *sendable);
}

}  // namespace

Task<CommandResult<>> load_content_info(AppState& state, const std::vector<std::string>& paths) {
  const auto camera = camera_client(state);
  if (!camera) co_return camera.error();

  Json items = Json::array();
  std::vector<std::pair<const std::string*, std::int16_t>> rotations;
  bool any_succeeded = false;
  std::optional<CommandError> first_loss;
  for (const std::string& path : paths) {
    const auto information = co_await fetch_metadata(camera->client, path);
    // A camera that stays busy would refuse the rest too. They are left out of the answer rather
    // than answered as files the camera knows nothing of, so that the page asks for them again.
    if (!information && information.error().kind == ccapi::CameraErrorKind::Retryable) {
      if (items.empty()) co_return command_error(CommandErrorKind::DeviceBusy, information.error());
      break;
    }
    items.push_back(
        write_content_info(path, information ? *information : ccapi::ContentMetadata()));
    if (information) {
      any_succeeded = true;
      if (information->rotate) rotations.emplace_back(&path, *information->rotate);
    } else if (!first_loss && information.error().kind == ccapi::CameraErrorKind::ConnectionLost) {
      first_loss = command_error(CommandErrorKind::ConnectionFailed, information.error());
    }
  }
  if (first_loss && !any_succeeded) co_return *first_loss;

  // In one pass under one lock, after the last request.
  if (!rotations.empty()) {
    const auto cache = state.rotation_cache.lock();
    for (const auto& [path, degrees] : rotations) cache->insert_or_assign(*path, degrees);
  }
  co_return std::move(items);
}

}  // namespace orvi::session
