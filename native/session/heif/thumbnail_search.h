// Finding, in the head of a file, how its HEVC-coded thumbnail has to be decoded and turned.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "session/heif/container.h"

namespace orvi::heif {

struct ThumbnailDescription {
  HevcImageItem item;
  std::uint8_t rotation = 0;  // anticlockwise quarter turns
};

// The thumbnail of a HEIF file is the first HEVC item with an extent as long as the camera's data.
std::optional<ThumbnailDescription> find_heif_thumbnail(std::string_view head,
                                                        std::uint64_t data_length);

std::optional<ThumbnailDescription> find_cr3_thumbnail(std::string_view head);

}  // namespace orvi::heif
