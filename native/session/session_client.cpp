/*
 * Turns the access URL held by the session into camera clients, and camera errors into command
 * errors. The URL is copied out under the session lock, which is released before a client is built
 * or the cache is locked. Browsing commands share one cached client through camera_client, while
 * own_session_client builds a new one on every call.
 */
#include "session/session_client.h"

#include "ccapi/url.h"

namespace orvi::session {
namespace {

CommandResult<std::string> session_access_url(AppState& state) {
  const auto session = state.session.lock();
  if (!session->camera) return shell::not_connected();
  return session->camera->access_url;
}

}  // namespace

CommandResult<ccapi::CameraClient> build_own_client(const std::string& access_url,
                                                    const ccapi::ClientTimeouts& timeouts) {
  auto client = ccapi::build_camera_client(access_url, timeouts);
  if (!client) return command_error(CommandErrorKind::ConnectionFailed, client.error());
  return std::move(*client);
}

CommandResult<ccapi::CameraClient> own_session_client(AppState& state,
                                                      const ccapi::ClientTimeouts& timeouts) {
  const auto access_url = session_access_url(state);
  if (!access_url) return access_url.error();
  return build_own_client(*access_url, timeouts);
}

CommandResult<SessionClient> camera_client(AppState& state) {
  const auto access_url = session_access_url(state);
  if (!access_url) return access_url.error();

  const auto guard = state.client_cache.lock();
  auto& cached = *guard;
  // The cache stays locked during the build, so callers that arrive together get one client built
  // between them. A failed build returns before the assignment and leaves the earlier entry as it
  // was.
  if (!cached || cached->access_url != *access_url) {
    const auto client = build_own_client(*access_url);
    if (!client) return client.error();
    cached = {*access_url, std::make_shared<const ccapi::CameraClient>(*client)};
  }
  // Copied while the guard is still held, so the caller keeps its client when the entry is
  // replaced later.
  return SessionClient{*cached->value, *access_url};
}

CommandError command_error(CommandErrorKind kind, const ccapi::CameraError& error) {
  return {kind, ccapi::display_camera_error(error)};
}

CommandError lost_or(CommandErrorKind otherwise, const ccapi::CameraError& error) {
  const bool is_lost = error.kind == ccapi::CameraErrorKind::ConnectionLost;
  return command_error(is_lost ? CommandErrorKind::ConnectionFailed : otherwise, error);
}

ccapi::CameraResult<std::string> sendable_path(std::string path) {
  if (!ccapi::is_content_path(path)) return ccapi::protocol_error("路径不合法，未向相机发送请求");
  return path;
}

}  // namespace orvi::session
