// The binary reply that carries a picture to the page: the header's length (4 bytes, big-endian),
// the JSON header {"mime": …, "rotation": …}, and the picture's bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/task.h"
#include "session/heif/heif_to_jpeg.h"
#include "shell/dispatcher.h"

namespace orvi::session {

struct Picture {
  std::string_view mime;  // heif::kJpegType or heif::kHeifType
  std::uint8_t rotation;  // anticlockwise quarter turns that the page still has to apply
  std::string bytes;
};

bool is_jpeg(std::string_view bytes);

shell::BinaryReply write_image_frame(std::string_view mime, std::uint8_t rotation,
                                     std::string_view bytes);

// The picture's frame. A HEIF picture is turned into a JPEG first, on the blocking pool, and goes
// out as it is when that fails.
Task<shell::BinaryReply> convert_heif_reply(const Picture& picture);

}  // namespace orvi::session
