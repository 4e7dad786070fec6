/*
 * Fetches one picture from the camera into memory and passes it on with its MIME type for
 * conversion. The kind and the path are checked before any picture request goes out. The download
 * then reports "no picture" as an empty string, apart from real errors, so that the command can
 * answer NoPreview for the one and a connection or preview failure for the other.
 */
#include "session/full_image.h"

#include "ccapi/endpoints.h"
#include "ccapi/retry.h"
#include "session/image_frame.h"

namespace orvi::session {
namespace {

// A picture of exactly this size still passes, as both checks refuse only what is larger.
constexpr std::size_t kLargestImage = 32 * 1024 * 1024;

// Empty when the camera has no such picture or it is too large.
Task<ccapi::CameraResult<std::string>> download(const ccapi::CameraClient& client,
                                                const std::string& path) {
  const auto request = [&] { return ccapi::open_stream(client, path); };
  auto reply = co_await ccapi::retry_busy("full_image", ccapi::kBusyAttempts, request);
  if (!reply && !reply.error().is_status(400)) co_return reply.error();
  // An absent length compares as smaller than any number, so a reply that announces none gets
  // through here and is bounded by the loop below.
  if (!reply || reply->content_length() > kLargestImage) co_return std::string();

  // One deadline for the whole body, next to the limit for each chunk: a camera that keeps sending
  // tiny pieces cannot hold the download open for good.
  const ccapi::BodyLimit whole{Clock::now() + client.timeouts.download, client.timeouts.download};
  std::string bytes;
  bytes.reserve(reply->content_length().value_or(0));
  for (;;) {
    const auto piece = co_await ccapi::read_chunk(*reply, client.timeouts.chunk, {}, whole);
    if (!piece) co_return piece.error();
    // An empty piece marks the end of the body.
    if (piece->empty()) co_return std::move(bytes);
    if (bytes.size() + piece->size() > kLargestImage) co_return std::string();
    bytes += *piece;
  }
}

}  // namespace

Task<CommandResult<shell::BinaryReply>> get_full_image(AppState& state, const std::string& path,
                                                       const std::string& kind) {
  if (kind != "main" && kind != "display") {
    co_return CommandError{CommandErrorKind::BadRequest, "不认识的大图来源：" + kind};
  }
  const auto camera = camera_client(state);
  if (!camera) co_return camera.error();
  const auto sendable = sendable_path(path);
  if (!sendable) co_return command_error(CommandErrorKind::PreviewFailed, sendable.error());

  const auto image = kind == "display" ? ccapi::ImageKind::Display : ccapi::ImageKind::Main;
  // The target may be a temporary. It lives until this co_await is done, so download can hold it
  // by reference.
  auto bytes = co_await download(camera->client, ccapi::image_target(path, image));
  if (!bytes) co_return lost_or(CommandErrorKind::PreviewFailed, bytes.error());
  if (bytes->empty()) {
    co_return CommandError{CommandErrorKind::NoPreview,
                           "这个来源取不到大图（相机明确回答没有，或字节超过上限）"};
  }
  // The type must be settled before the next line moves the bytes away. A main file that is not
  // JPEG is taken for HEIF.
  const auto mime = kind == "display" || is_jpeg(*bytes) ? heif::kJpegType : heif::kHeifType;
  const Picture picture{mime, 0, std::move(*bytes)};
  co_return co_await convert_heif_reply(picture);
}

}  // namespace orvi::session
