/*
 * Finds the description of an HEVC thumbnail in the first bytes of a picture file, so that its
 * separately obtained data can be wrapped by build_heif_container. For HEIF it walks the meta box,
 * picks an hvc1 item by the length of its data and gathers the properties associated with it. For
 * CR3 it looks for box names directly and reads the size and configuration found there. Both
 * report the rotation as a number of anticlockwise quarter turns.
 */
#include "session/heif/thumbnail_search.h"

#include <map>

namespace orvi::heif {
namespace {

constexpr unsigned kVersionAndFlagsSize = 4;
constexpr std::uint32_t kLargestCr3Thumbnail = 4096;

// For each item, whether one of its extents has the wanted length.
std::map<std::uint32_t, bool> items_with_extent(std::string_view iloc_content,
                                                std::uint64_t length) {
  std::map<std::uint32_t, bool> items;
  ItemLocations locations(iloc_content);
  while (const auto item = locations.next_item()) {
    bool matches = false;
    while (const auto extent = locations.next_extent()) matches |= extent->length == length;
    // If an item id is listed twice, the first entry stands.
    items.try_emplace(item->id, matches);
  }
  return items;
}

std::optional<ThumbnailDescription> describe_item(std::string_view iprp_content, std::uint32_t id) {
  const auto ipco = find_box(iprp_content, "ipco");
  const auto ipma = find_box(iprp_content, "ipma");
  const auto indices = ipco && ipma ? item_property_indices(ipma->content, id) : std::nullopt;
  if (!indices) return std::nullopt;

  const auto properties = scan_bmff_boxes(ipco->content);
  ThumbnailDescription found;
  bool has_size = false;
  for (const std::size_t index : *indices) {
    // Indices count from 1, 0 stands for no property, and one past the end of the list is passed
    // over.
    if (index == 0 || index > properties.size()) continue;
    const auto& [type, whole, content] = properties[index - 1];
    if (type == "colr") {
      // A later colr property replaces an earlier one, even when it holds no nclx values and so
      // leaves the colour absent.
      found.item.colour = parse_nclx(content);
    } else if (type == "hvcC") {
      found.item.hvcc_box = whole;
    } else if (type == "ispe" && content.size() >= kVersionAndFlagsSize + 8) {
      ByteReader size(content, kVersionAndFlagsSize);
      found.item.width = size.big_endian(4);
      found.item.height = size.big_endian(4);
      has_size = true;
    } else if (type == "irot" && !content.empty()) {
      // The low two bits hold the number of quarter turns.
      found.rotation = content[0] & 3;
    }
  }
  // Configuration and size are both required to build a container; colour and rotation are
  // optional.
  if (found.item.hvcc_box.empty() || !has_size) return std::nullopt;
  return found;
}

// Where the box of this type begins, going by the first occurrence of its four letters.
std::optional<std::size_t> find_box_start(std::string_view head, std::string_view type) {
  const auto position = head.find(type);
  // The 4-byte box size stands before the letters, so a match nearer the start than that cannot be
  // a box.
  if (position == std::string_view::npos || position < 4) return std::nullopt;
  return position - 4;
}

std::uint8_t rotation_of_orientation(std::optional<std::uint16_t> orientation) {
  // Orientation 6 needs a clockwise quarter turn, which is three anticlockwise ones; 8 needs one
  // and 3 needs two. Other values, mirrored ones included, count as unrotated.
  return orientation == 8 ? 1 : orientation == 3 ? 2 : orientation == 6 ? 3 : 0;
}

}  // namespace

std::optional<ThumbnailDescription> find_heif_thumbnail(std::string_view head,
                                                        std::uint64_t data_length) {
  const auto meta = find_box(head, "meta");
  if (!meta) return std::nullopt;
  // The children of meta come after its version and flags.
  const auto children = ByteReader(meta->content, kVersionAndFlagsSize).rest();
  const auto iinf = find_box(children, "iinf");
  const auto iloc = find_box(children, "iloc");
  const auto iprp = find_box(children, "iprp");
  if (!iinf || !iloc || !iprp) return std::nullopt;

  const auto located = items_with_extent(iloc->content, data_length);
  for (const std::uint32_t id : item_ids_of_type(iinf->content, "hvc1")) {
    const auto item = located.find(id);
    // The first hvc1 item with a matching extent settles the result, even if describe_item then
    // finds it incomplete.
    if (item != located.end() && item->second) return describe_item(iprp->content, id);
  }
  return std::nullopt;
}

std::optional<ThumbnailDescription> find_cr3_thumbnail(std::string_view head) {
  const auto hvcc_start = find_box_start(head, "hvcC");
  const auto thmb_start = find_box_start(head, "THMB");
  if (!hvcc_start || !thmb_start) return std::nullopt;

  const auto hvcc_size = ByteReader(head, *hvcc_start).big_endian(4);
  // A second reader starts at the box again, because the bytes returned must include the header
  // whose size was just read.
  const auto hvcc_box = ByteReader(head, *hvcc_start).bytes(hvcc_size);
  // Skips the 8-byte header, 4 bytes of version and flags and 2 more to reach the width.
  ByteReader thmb(head, *thmb_start + 14);
  const std::uint32_t width = thmb.big_endian(2);
  const std::uint32_t height = thmb.big_endian(2);
  // Accepts only 1 <= height <= width <= 4096, and a configuration that has at least its box
  // header.
  if (hvcc_box.size() < 8 || height < 1 || height > width || width > kLargestCr3Thumbnail) {
    return std::nullopt;
  }
  HevcImageItem item{std::string(hvcc_box), width, height};
  return ThumbnailDescription{std::move(item), rotation_of_orientation(read_cr3_orientation(head))};
}

}  // namespace orvi::heif
