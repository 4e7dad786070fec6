// The web view cannot show HEIF, so such pictures reach it as JPEG.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvi::heif {

inline constexpr std::string_view kHeifType = "image/heif";
inline constexpr std::string_view kJpegType = "image/jpeg";

// The file's primary image as a JPEG. Absent on any failure, for a content type other than
// kHeifType, and for an image larger than any camera makes. Blocks; any thread may call it.
std::optional<std::string> heif_to_jpeg(std::string_view bytes, std::string_view content_type);

}  // namespace orvi::heif
