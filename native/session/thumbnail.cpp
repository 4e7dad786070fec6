/*
 * Fetches the thumbnail of one file and brings it into a form that can be shown. A checked path is
 * requested from the shared client, with retries while the camera is busy. A JPEG is passed on
 * with a rotation from the cache or the file's metadata; other data is taken as HEVC and wrapped
 * with what a second request finds in the file's head, rotation included. An empty outcome travels
 * as a success and becomes NoThumbnail only in get_thumbnail, which keeps it apart from real
 * failures.
 */
#include "session/thumbnail.h"

#include "ccapi/content_metadata.h"
#include "ccapi/endpoints.h"
#include "ccapi/retry.h"
#include "session/heif/thumbnail_search.h"
#include "session/image_frame.h"

namespace orvi::session {
namespace {

using ccapi::CameraClient;
using ccapi::CameraResult;
using ThumbnailOutcome = std::optional<Picture>;

constexpr std::size_t kHeifHeadSize = 8 * 1024;
constexpr std::size_t kOtherHeadSize = 64 * 1024;

// The camera counts degrees clockwise, the frame quarter turns anticlockwise.
std::uint8_t rotation_code(int degrees) {
  // 90 degrees give 4 - 1 = 3 quarter turns, 270 give 1, and 450 count as 90. For 360 the inner
  // remainder is 0, and the outer one turns the resulting 4 back into 0. Negative angles and those
  // that are no multiple of 90 count as unrotated.
  return degrees > 0 && degrees % 90 == 0 ? (4 - degrees / 90 % 4) % 4 : 0;
}

// An absent result means that the rotation is not known, which differs from a known 0: only the
// former makes fetch_thumbnail ask the camera.
std::optional<std::uint8_t> cached_rotation(AppState& state, const std::string& path) {
  const auto cache = state.rotation_cache.lock();
  const auto found = cache->find(path);
  if (found == cache->end()) return std::nullopt;
  return rotation_code(found->second);
}

Task<std::uint8_t> ask_rotation(const CameraClient& client, const std::string& path) {
  const auto metadata = co_await ccapi::fetch_content_metadata(client, path);
  // Failed metadata and a missing rotation both count as 0, so a picture already fetched is not
  // lost for want of its angle.
  co_return metadata ? rotation_code(metadata->rotate.value_or(0)) : 0;
}

// Empty when there is no head to be had; the one error is that of a busy camera.
Task<CameraResult<std::string>> read_file_head(const CameraClient& client,
                                               const std::string& path) {
  const std::string lower = ascii_lower(path);
  const bool is_heif = lower.ends_with(".hif") || lower.ends_with(".heif");
  const std::size_t size = is_heif ? kHeifHeadSize : kOtherHeadSize;
  // Both ends of a byte range are inclusive, hence the - 1: a head of 8192 bytes is asked for as
  // bytes=0-8191.
  const ccapi::Request request{ccapi::Method::Get,
                               ccapi::image_target(path, ccapi::ImageKind::Main),
                               concat("bytes=0-", size - 1)};
  auto reply = co_await ccapi::await_response(client, request);
  if (!reply) co_return std::string();
  // A camera that ignores the range would send the whole file.
  if (reply->status() == 200 && reply->content_length().value_or(size + 1) > size) {
    // A 200 reply without a length is taken as size + 1 bytes and given up too. A whole file that
    // fits into the size goes on to be read.
    co_return std::string();
  }
  auto response = co_await ccapi::read_response(client, *reply);
  if (response) co_return std::move(response->body);
  // Passed on so that retry_busy repeats the whole fetch; other read errors end as an empty head.
  if (response.error().kind == ccapi::CameraErrorKind::Retryable) co_return response.error();
  co_return std::string();
}

// Looks for a HEIF description first, with the data's size as a further clue, and then for a CR3
// one. When neither is found, or no container can be built, the result is empty and the page is
// told that there is no thumbnail.
ThumbnailOutcome wrap_hevc_data(std::string_view head, std::string_view data) {
  auto found = heif::find_heif_thumbnail(head, data.size());
  if (!found) found = heif::find_cr3_thumbnail(head);
  auto file = found ? heif::build_heif_container(found->item, data) : std::nullopt;
  if (!file) return std::nullopt;
  return Picture{heif::kHeifType, found->rotation, std::move(*file)};
}

Task<CameraResult<ThumbnailOutcome>> fetch_thumbnail(const CameraClient& client,
                                                     const std::string& path,
                                                     std::optional<std::uint8_t> rotation) {
  auto response = co_await ccapi::get_response(client, ccapi::thumbnail_target(path));
  // Status 400 is the camera's way of saying that the file has no thumbnail, so it joins the empty
  // body below instead of failing.
  if (!response && !response.error().is_status(400)) co_return response.error();
  if (!response || response->body.empty()) co_return ThumbnailOutcome();

  if (is_jpeg(response->body)) {
    if (!rotation) rotation = co_await ask_rotation(client, path);
    co_return ThumbnailOutcome(Picture{heif::kJpegType, *rotation, std::move(response->body)});
  }
  const auto head = co_await read_file_head(client, path);
  if (!head) co_return head.error();
  co_return wrap_hevc_data(*head, response->body);
}

}  // namespace

Task<CommandResult<shell::BinaryReply>> get_thumbnail(AppState& state, const std::string& path) {
  const auto camera = camera_client(state);
  if (!camera) co_return camera.error();
  const auto sendable = sendable_path(path);
  if (!sendable) co_return command_error(CommandErrorKind::ThumbnailFailed, sendable.error());
  const auto known_rotation = cached_rotation(state, path);

  // The captured references stay valid because the retries are awaited here, while this coroutine
  // still holds the client and the rotation.
  const auto attempt = [&] { return fetch_thumbnail(camera->client, path, known_rotation); };
  const auto picture = co_await ccapi::retry_busy("thumbnail", ccapi::kBusyAttempts, attempt);
  // A camera that stayed busy (it answers one request at a time, and an export may hold it) is
  // told apart, so that the page asks again once it may be free rather than counting a failure.
  if (!picture && picture.error().kind == ccapi::CameraErrorKind::Retryable)
    co_return command_error(CommandErrorKind::DeviceBusy, picture.error());
  if (!picture) co_return lost_or(CommandErrorKind::ThumbnailFailed, picture.error());
  if (!*picture) {
    co_return CommandError{CommandErrorKind::NoThumbnail,
                           "该文件没有缩略图（相机明确回答这类内容取不到）"};
  }
  // The first star opens the result and the second the optional inside it; both were checked
  // above.
  co_return co_await convert_heif_reply(**picture);
}

}  // namespace orvi::session
