#include "session/heif/thumbnail_search.h"

#include <map>

namespace orvi::heif {
namespace {

constexpr unsigned kVersionAndFlagsSize = 4;
constexpr std::uint32_t kLargestCr3Thumbnail = 4096;

std::vector<std::uint32_t> hevc_item_ids(std::string_view iinf_content) {
  ByteReader list(iinf_content);
  const auto version = list.big_endian(1);
  list.skip(3 + (version == 0 ? 2 : 4));  // flags and entry count

  std::vector<std::uint32_t> ids;
  for (const BmffBox& child : scan_bmff_boxes(list.rest())) {
    if (child.type != "infe") continue;
    ByteReader entry(child.content);
    const unsigned id_size = entry.big_endian(1) >= 3 ? 4 : 2;
    entry.skip(3);  // flags
    const auto id = entry.big_endian(id_size);
    entry.skip(2);  // protection index
    if (entry.bytes(4) == "hvc1") ids.push_back(id);
  }
  return ids;
}

// For each item, whether one of its extents has the wanted length. The extents themselves are not
// kept: a few bytes can announce millions of them.
std::map<std::uint32_t, bool> items_with_extent(std::string_view iloc_content,
                                                std::uint64_t length) {
  ByteReader reader(iloc_content);
  const auto version = reader.big_endian(1);
  reader.skip(3);  // flags
  const auto sizes = reader.big_endian(2);
  const bool has_method = version == 1 || version == 2;
  const unsigned offset_size = sizes >> 12;
  const unsigned length_size = sizes >> 8 & 0xF;
  const unsigned base_offset_size = sizes >> 4 & 0xF;
  const unsigned index_size = has_method ? sizes & 0xF : 0;
  const unsigned id_size = version < 2 ? 2 : 4;

  std::map<std::uint32_t, bool> items;
  // Without length fields nothing can match, and the extents might take no bytes at all.
  if (length_size == 0) return items;
  for (auto count = reader.big_endian(id_size); count > 0 && reader; --count) {
    const auto id = reader.big_endian(id_size);
    reader.skip((has_method ? 2 : 0) + 2 + base_offset_size);
    bool matches = false;
    for (auto extents = reader.big_endian(2); extents > 0 && reader; --extents) {
      reader.skip(index_size + offset_size);
      matches |= reader.big_endian(length_size) == length && reader;
    }
    items.try_emplace(id, matches);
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
    if (index == 0 || index > properties.size()) continue;
    const auto& [type, whole, content] = properties[index - 1];
    if (type == "colr") {
      found.item.colour = parse_nclx(content);
    } else if (type == "hvcC") {
      found.item.hvcc_box = whole;
    } else if (type == "ispe" && content.size() >= kVersionAndFlagsSize + 8) {
      ByteReader size(content, kVersionAndFlagsSize);
      found.item.width = size.big_endian(4);
      found.item.height = size.big_endian(4);
      has_size = true;
    } else if (type == "irot" && !content.empty()) {
      found.rotation = content[0] & 3;
    }
  }
  if (found.item.hvcc_box.empty() || !has_size) return std::nullopt;
  return found;
}

// Where the box of this type begins, going by the first occurrence of its four letters.
std::optional<std::size_t> find_box_start(std::string_view head, std::string_view type) {
  const auto position = head.find(type);
  if (position == std::string_view::npos || position < 4) return std::nullopt;
  return position - 4;
}

std::uint8_t rotation_of_orientation(std::optional<std::uint16_t> orientation) {
  return orientation == 8 ? 1 : orientation == 3 ? 2 : orientation == 6 ? 3 : 0;
}

}  // namespace

std::optional<ThumbnailDescription> find_heif_thumbnail(std::string_view head,
                                                        std::uint64_t data_length) {
  const auto meta = find_box(head, "meta");
  if (!meta) return std::nullopt;
  const auto children = ByteReader(meta->content, kVersionAndFlagsSize).rest();
  const auto iinf = find_box(children, "iinf");
  const auto iloc = find_box(children, "iloc");
  const auto iprp = find_box(children, "iprp");
  if (!iinf || !iloc || !iprp) return std::nullopt;

  const auto located = items_with_extent(iloc->content, data_length);
  for (const std::uint32_t id : hevc_item_ids(iinf->content)) {
    const auto item = located.find(id);
    if (item != located.end() && item->second) return describe_item(iprp->content, id);
  }
  return std::nullopt;
}

std::optional<ThumbnailDescription> find_cr3_thumbnail(std::string_view head) {
  const auto hvcc_start = find_box_start(head, "hvcC");
  const auto thmb_start = find_box_start(head, "THMB");
  if (!hvcc_start || !thmb_start) return std::nullopt;

  const auto hvcc_size = ByteReader(head, *hvcc_start).big_endian(4);
  const auto hvcc_box = ByteReader(head, *hvcc_start).bytes(hvcc_size);
  ByteReader thmb(head, *thmb_start + 14);
  const std::uint32_t width = thmb.big_endian(2);
  const std::uint32_t height = thmb.big_endian(2);
  if (hvcc_box.size() < 8 || height < 1 || height > width || width > kLargestCr3Thumbnail) {
    return std::nullopt;
  }
  HevcImageItem item{std::string(hvcc_box), width, height};
  return ThumbnailDescription{std::move(item), rotation_of_orientation(read_cr3_orientation(head))};
}

}  // namespace orvi::heif
