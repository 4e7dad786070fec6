/*
 * Frames pictures for the page, with convert_heif_reply choosing bytes and type and
 * write_image_frame laying them out.
 */
#include "session/image_frame.h"

#include "base/runtime.h"
#include "session/heif/bmff.h"

namespace orvi::session {

// The three-byte marker alone is refused; at least one byte has to follow it.
bool is_jpeg(std::string_view bytes) {
  return bytes.size() >= 4 && bytes.starts_with("\xFF\xD8\xFF");
}

shell::BinaryReply write_image_frame(std::string_view mime, std::uint8_t rotation,
                                     std::string_view bytes) {
  // The header holds 0 to 3: a rotation of 5 goes out as 1.
  const std::string header = json_text({{"mime", mime}, {"rotation", rotation % 4}});
  // A full image may be 32 MiB: one allocation and one copy of it.
  std::string frame;
  frame.reserve(4 + header.size() + bytes.size());
  frame += heif::big_endian(header.size(), 4);
  frame += header;
  frame += bytes;
  return {std::move(frame)};
}

// `picture` is used again after the co_await, so the caller keeps it alive until the task ends.
Task<shell::BinaryReply> convert_heif_reply(const Picture& picture) {
  if (picture.mime == heif::kHeifType) {
    const auto convert = [&] { return heif::heif_to_jpeg(picture.bytes, picture.mime); };
    const auto jpeg = co_await run_blocking(convert);
    if (jpeg) co_return write_image_frame(heif::kJpegType, picture.rotation, *jpeg);
  }
  co_return write_image_frame(picture.mime, picture.rotation, picture.bytes);
}

}  // namespace orvi::session
