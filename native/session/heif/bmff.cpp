/*
 * Cuts box data into views and decodes the fields of the boxes that describe items, their
 * locations, properties and colour; a few functions at the end build boxes. Parsing goes through
 * ByteReader, whose failure is sticky, so a function reads a run of fields and checks the reader
 * afterwards. scan_bmff_boxes yields the contents that the other parsers take. Those views stay
 * valid only as long as the scanned data.
 */
#include "session/heif/bmff.h"

#include <algorithm>

#include "base/text.h"

namespace orvi::heif {

ByteReader::ByteReader(std::string_view data, std::uint64_t position) : rest_(data) {
  skip(position);
}

// The size is compared before anything is cut, so a huge one cannot wrap around. Dropping the rest
// on failure makes later reads of one byte or more fail as well.
std::string_view ByteReader::bytes(std::uint64_t size) {
  if (size > rest_.size()) {
    failed_ = true;
    return rest_ = {};
  }
  const auto taken = rest_.substr(0, size);
  rest_.remove_prefix(size);
  return taken;
}

// The bytes 01 02 give 0x0102, which is 258. A size above 8 still consumes its bytes, so the
// fields after it stay aligned. A failed read gives 0.
std::uint64_t ByteReader::big_endian(unsigned size) {
  std::uint64_t value = 0;
  for (const unsigned char byte : bytes(size)) value = value << 8 | byte;
  return size > 8 ? 0 : value;
}

// Reverses a copy of the field and reads that as big-endian.
std::uint64_t ByteReader::little_endian(unsigned size) {
  const auto field = bytes(size);
  return ByteReader(std::string(field.rbegin(), field.rend())).big_endian(size);
}

std::vector<BmffBox> scan_bmff_boxes(std::string_view region) {
  std::vector<BmffBox> boxes;
  for (;;) {
    ByteReader header(region);
    std::uint64_t size = header.big_endian(4);
    const auto type = header.bytes(4);
    // A size of 0 means up to the end of the region, and 1 means that the real size follows the
    // type in 8 bytes.
    if (size == 0) {
      size = region.size();
    } else if (size == 1) {
      size = header.big_endian(8);
    }
    const std::size_t header_size = region.size() - header.rest().size();
    // The header takes 8 or 16 bytes. Refusing a smaller size also ensures that each round
    // shortens the region, so the loop ends. An empty region fails the header read and leaves here
    // too.
    if (!header || size < header_size || size > region.size()) return boxes;
    const auto whole = region.substr(0, size);
    boxes.push_back({type, whole, whole.substr(header_size)});
    region.remove_prefix(size);
  }
}

std::optional<BmffBox> find_box(std::string_view region, std::string_view type) {
  const auto boxes = scan_bmff_boxes(region);
  const auto found = std::ranges::find(boxes, type, &BmffBox::type);
  if (found == boxes.end()) return std::nullopt;
  return *found;
}

std::vector<std::uint32_t> item_ids_of_type(std::string_view iinf_content, std::string_view type) {
  ByteReader list(iinf_content);
  const auto version = list.big_endian(1);
  // The entry count is not needed, because the scan below finds the entries by their own sizes.
  list.skip(3 + (version == 0 ? 2 : 4));  // flags and entry count

  std::vector<std::uint32_t> ids;
  for (const BmffBox& child : scan_bmff_boxes(list.rest())) {
    if (child.type != "infe") continue;
    ByteReader entry(child.content);
    const unsigned id_size = entry.big_endian(1) >= 3 ? 4 : 2;
    entry.skip(3);  // flags
    const auto id = entry.big_endian(id_size);
    entry.skip(2);  // protection index
    // An entry cut short yields an empty view here, which does not equal a four-character type.
    if (entry.bytes(4) == type) ids.push_back(id);
  }
  return ids;
}

ItemLocations::ItemLocations(std::string_view iloc_content) : reader_(iloc_content) {
  version_ = reader_.big_endian(1);
  reader_.skip(3);  // flags
  // Four sizes of 4 bits each: 0x4480 means 4-byte offsets, 4-byte lengths, 8-byte base offsets
  // and no index. The lowest four bits count only in versions 1 and 2.
  const auto sizes = reader_.big_endian(2);
  offset_size_ = sizes >> 12;
  length_size_ = sizes >> 8 & 0xF;
  base_offset_size_ = sizes >> 4 & 0xF;
  index_size_ = version_ == 1 || version_ == 2 ? sizes & 0xF : 0;
  items_left_ = reader_.big_endian(version_ < 2 ? 2 : 4);
}

bool ItemLocations::has_readable_fields() const {
  return std::max({offset_size_, length_size_, base_offset_size_, index_size_}) <= 8;
}

std::optional<ItemLocation> ItemLocations::next_item() {
  // The caller may have left extents unread; the next item starts right behind them.
  reader_.skip(extents_left_ * (index_size_ + offset_size_ + length_size_));
  extents_left_ = 0;
  if (items_left_ == 0 || !reader_) return std::nullopt;
  --items_left_;
  const bool has_method = version_ == 1 || version_ == 2;
  ItemLocation item{};
  item.id = reader_.big_endian(version_ < 2 ? 2 : 4);
  item.construction_method = has_method ? reader_.big_endian(2) & 0xF : 0;
  reader_.skip(2);  // data reference index
  item.base_offset = reader_.big_endian(base_offset_size_);
  extents_left_ = reader_.big_endian(2);
  // If the content ended inside these fields, the failed read has also set extents_left_ to 0, so
  // next_extent yields nothing.
  if (!reader_) return std::nullopt;
  // Such extents consume no data, so the reader would never fail and a count of 65,535 would be
  // walked in full.
  if (index_size_ + offset_size_ + length_size_ == 0) {
    extents_left_ = std::min<std::uint64_t>(extents_left_, 1);
  }
  return item;
}

std::optional<Extent> ItemLocations::next_extent() {
  if (extents_left_ == 0) return std::nullopt;
  --extents_left_;
  reader_.skip(index_size_);
  // Braces evaluate from left to right, so the offset is read before the length, as stored.
  const Extent extent{reader_.big_endian(offset_size_), reader_.big_endian(length_size_)};
  if (!reader_) {
    extents_left_ = 0;
    return std::nullopt;
  }
  return extent;
}

void walk_item_properties(
    std::string_view ipma_content,
    const std::function<bool(std::uint32_t, const std::vector<std::uint16_t>&)>& visit) {
  ByteReader reader(ipma_content);
  const unsigned id_size = reader.big_endian(1) == 0 ? 2 : 4;
  const bool has_wide_indices = reader.big_endian(3) & 1;
  // The count is up to 32 bits wide; checking the reader too ends the loop soon after the content
  // runs out.
  for (auto entries = reader.big_endian(4); entries > 0 && reader; --entries) {
    const auto id = reader.big_endian(id_size);
    std::vector<std::uint16_t> indices(reader.big_endian(1));
    // The top bit says whether the property is essential.
    for (auto& index : indices) {
      // The wide value 0x8003 and the narrow value 0x83 both become position 3.
      index = has_wide_indices ? reader.big_endian(2) & 0x7FFF : reader.big_endian(1) & 0x7F;
    }
    if (!reader || !visit(id, indices)) return;
  }
}

std::optional<std::vector<std::uint16_t>> item_property_indices(std::string_view ipma_content,
                                                                std::uint32_t item_id) {
  std::optional<std::vector<std::uint16_t>> found;
  walk_item_properties(ipma_content, [&](std::uint32_t id, const auto& indices) {
    if (id == item_id) found = indices;
    // Ends the walk at the first entry for the item, so a later one for the same id is ignored.
    return !found;
  });
  return found;
}

std::optional<NclxColour> parse_nclx(std::string_view colr_content) {
  ByteReader reader(colr_content);
  if (reader.bytes(4) != "nclx") return std::nullopt;
  const auto next = [&] { return static_cast<std::uint16_t>(reader.big_endian(2)); };
  // The three numbers are read in stored order, which the braces guarantee. The top bit of the
  // byte after them is the range flag.
  const NclxColour colour{next(), next(), next(), (reader.big_endian(1) & 0x80) != 0};
  if (!reader) return std::nullopt;
  return colour;
}

std::optional<std::uint16_t> read_cr3_orientation(std::string_view head) {
  constexpr std::uint64_t kMostEntries = 512;
  constexpr std::uint64_t kOrientationTag = 0x0112;

  // Searches for the type's text instead of walking the boxes, so the head may be cut off anywhere
  // after the tag. The TIFF data begins right behind it.
  const auto mark = head.find("CMT1");
  if (mark == std::string_view::npos) return std::nullopt;
  const auto tiff = head.substr(mark + 4);
  const auto read = [is_little_endian = tiff.starts_with("II")](ByteReader& from, unsigned size) {
    return is_little_endian ? from.little_endian(size) : from.big_endian(size);
  };

  ByteReader header(tiff, 4);
  // The offset counts from the start of the TIFF data. One beyond its end fails this reader; the
  // entry count then reads as 0 and the loop does not run.
  ByteReader directory(tiff, read(header, 4));
  if (!header) return std::nullopt;
  for (auto entries = std::min(read(directory, 2), kMostEntries); entries > 0; --entries) {
    const auto tag = read(directory, 2);
    directory.skip(6);  // type and count
    // An entry has 12 bytes: tag, type and count, then a 4-byte value field. The orientation fills
    // the first two bytes of that field, and the skip below passes the other two.
    const auto value = read(directory, 2);
    if (!directory) break;
    if (tag == kOrientationTag) return value;
    directory.skip(2);
  }
  return std::nullopt;
}

// Fills from the last byte backwards: 258 in 2 bytes becomes 01 02. Higher bytes that do not fit
// are dropped.
std::string big_endian(std::uint64_t value, unsigned size) {
  std::string bytes(size, '\0');
  for (auto byte = bytes.rbegin(); byte != bytes.rend(); ++byte, value >>= 8) *byte = char(value);
  return bytes;
}

// The size includes its own 4 bytes and the type's 4, so 10 bytes of content give 18.
std::string box(std::string_view type, std::string_view content) {
  return concat(big_endian(8 + content.size(), 4), type, content);
}

// Puts the version byte and three zero flag bytes before the content, and box counts them in the
// size.
std::string full_box(std::string_view type, std::uint8_t version, std::string_view content) {
  return box(type, concat(big_endian(version, 1), big_endian(0, 3), content));
}

}  // namespace orvi::heif
