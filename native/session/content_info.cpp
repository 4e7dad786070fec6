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

}  // namespace

Task<CommandResult<>> load_content_info(AppState& state, const std::vector<std::string>& paths) {
  const auto camera = camera_client(state);
  if (!camera) co_return camera.error();

  Json items = Json::array();
  bool any_succeeded = false;
  std::optional<CommandError> first_loss;
  for (const std::string& path : paths) {
    const auto metadata = co_await ccapi::fetch_content_metadata(camera->client, path);
    items.push_back(write_content_info(path, metadata ? *metadata : ccapi::ContentMetadata()));
    if (metadata) {
      any_succeeded = true;
      if (metadata->rotate) state.rotation_cache.lock()->insert_or_assign(path, *metadata->rotate);
    } else if (!first_loss && metadata.error().kind == ccapi::CameraErrorKind::ConnectionLost) {
      first_loss = command_error(CommandErrorKind::ConnectionFailed, metadata.error());
    }
  }
  if (first_loss && !any_succeeded) co_return *first_loss;
  co_return std::move(items);
}

}  // namespace orvi::session
