#include "session/heif/bmff.h"

#include <algorithm>

#include "base/text.h"

namespace orvi::heif {

ByteReader::ByteReader(std::string_view data, std::uint64_t position) : rest_(data) {
  skip(position);
}

std::string_view ByteReader::bytes(std::uint64_t size) {
  if (size > rest_.size()) {
    failed_ = true;
    return rest_ = {};
  }
  const auto taken = rest_.substr(0, size);
  rest_.remove_prefix(size);
  return taken;
}

std::uint64_t ByteReader::big_endian(unsigned size) {
  std::uint64_t value = 0;
  for (const unsigned char byte : bytes(size)) value = value << 8 | byte;
  return size > 8 ? 0 : value;
}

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
    if (size == 0) {
      size = region.size();
    } else if (size == 1) {
      size = header.big_endian(8);
    }
    const std::size_t header_size = region.size() - header.rest().size();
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

std::optional<std::vector<std::uint16_t>> item_property_indices(std::string_view ipma_content,
                                                                std::uint32_t item_id) {
  ByteReader reader(ipma_content);
  const unsigned id_size = reader.big_endian(1) == 0 ? 2 : 4;
  const bool has_wide_indices = reader.big_endian(3) & 1;
  for (auto entries = reader.big_endian(4); entries > 0 && reader; --entries) {
    const auto id = reader.big_endian(id_size);
    std::vector<std::uint16_t> indices(reader.big_endian(1));
    // The top bit says whether the property is essential.
    for (auto& index : indices) {
      index = has_wide_indices ? reader.big_endian(2) & 0x7FFF : reader.big_endian(1) & 0x7F;
    }
    if (reader && id == item_id) return indices;
  }
  return std::nullopt;
}

std::optional<NclxColour> parse_nclx(std::string_view colr_content) {
  ByteReader reader(colr_content);
  if (reader.bytes(4) != "nclx") return std::nullopt;
  const auto next = [&] { return static_cast<std::uint16_t>(reader.big_endian(2)); };
  const NclxColour colour{next(), next(), next(), (reader.big_endian(1) & 0x80) != 0};
  if (!reader) return std::nullopt;
  return colour;
}

std::optional<std::uint16_t> read_cr3_orientation(std::string_view head) {
  constexpr std::uint64_t kMostEntries = 512;
  constexpr std::uint64_t kOrientationTag = 0x0112;

  const auto mark = head.find("CMT1");
  if (mark == std::string_view::npos) return std::nullopt;
  const auto tiff = head.substr(mark + 4);
  const auto read = [is_little_endian = tiff.starts_with("II")](ByteReader& from, unsigned size) {
    return is_little_endian ? from.little_endian(size) : from.big_endian(size);
  };

  ByteReader header(tiff, 4);
  ByteReader directory(tiff, read(header, 4));
  if (!header) return std::nullopt;
  for (auto entries = std::min(read(directory, 2), kMostEntries); entries > 0; --entries) {
    const auto tag = read(directory, 2);
    directory.skip(6);  // type and count
    const auto value = read(directory, 2);
    if (!directory) break;
    if (tag == kOrientationTag) return value;
    directory.skip(2);
  }
  return std::nullopt;
}

std::string big_endian(std::uint64_t value, unsigned size) {
  std::string bytes(size, '\0');
  for (auto byte = bytes.rbegin(); byte != bytes.rend(); ++byte, value >>= 8) *byte = char(value);
  return bytes;
}

std::string box(std::string_view type, std::string_view content) {
  return concat(big_endian(8 + content.size(), 4), type, content);
}

std::string full_box(std::string_view type, std::uint8_t version, std::string_view content) {
  return box(type, concat(big_endian(version, 1), big_endian(0, 3), content));
}

}  // namespace orvi::heif
