// The smallest HEIF file that holds one HEVC-coded image.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "session/heif/bmff.h"

namespace orvi::heif {

struct HevcImageItem {
  std::string hvcc_box;  // the decoder configuration, box header included
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<NclxColour> colour;
};

// `data` holds the image's NAL units, each preceded by its length. Absent when the item or the data
// are unusable.
std::optional<std::string> build_heif_container(const HevcImageItem& item, std::string_view data);

}  // namespace orvi::heif
