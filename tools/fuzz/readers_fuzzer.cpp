// libFuzzer targets for the readers of HEIF and CR3 heads. ORVI_FUZZ_TARGET names the one to build.
#include <cstdlib>
#include <string_view>

#include "session/heif/coded_size.h"
#include "session/heif/thumbnail_search.h"

namespace orvi::heif {

void require(bool holds) {
  if (!holds) std::abort();
}

void fuzz_boxes(std::string_view data) {
  std::size_t total = 0;
  for (const BmffBox& found : scan_bmff_boxes(data)) total += found.whole.size();
  require(total <= data.size());
}

void fuzz_properties(std::string_view data) {
  item_property_indices(data, 1);
}

void fuzz_colour(std::string_view data) {
  parse_nclx(data);
}

void fuzz_orientation(std::string_view data) {
  read_cr3_orientation(data);
}

void fuzz_parameter_set(std::string_view data) {
  sps_pixels(data);
}

void fuzz_coded_size(std::string_view data) {
  coded_pixels(data);
}

// What a search finds has to survive being wrapped and searched for again.
void check_round_trip(const std::optional<ThumbnailDescription>& found) {
  if (!found) return;
  require(found->rotation <= 3);
  const auto file = build_heif_container(found->item, "data");
  // A box of size 0 reaches to the end of whatever it is put into.
  if (!file || ByteReader(found->item.hvcc_box).big_endian(4) == 0) return;
  const auto again = find_heif_thumbnail(*file, 4);
  require(again && again->item.hvcc_box == found->item.hvcc_box);
  require(again->item.width == found->item.width && again->item.colour == found->item.colour);
}

void fuzz_heif_thumbnail(std::string_view data) {
  check_round_trip(find_heif_thumbnail(data, 4));
}

void fuzz_cr3_thumbnail(std::string_view data) {
  check_round_trip(find_cr3_thumbnail(data));
}

}  // namespace orvi::heif

extern "C" int LLVMFuzzerTestOneInput(const char* data, std::size_t size) {
  orvi::heif::ORVI_FUZZ_TARGET({data, size});
  return 0;
}
