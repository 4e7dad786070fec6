#include "session/heif/coded_size.h"

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "session/heif/bmff.h"

namespace orvi::heif {
namespace {

constexpr unsigned kSpsUnitType = 33;
// The size comes within the first hundred or so bytes even with seven sub-layers.
constexpr std::size_t kSpsPrefixSize = 256;
// The decoder gives up on an Exp-Golomb code with more leading zeros.
constexpr unsigned kMostLeadingZeros = 20;

unsigned unit_type(std::string_view unit) {
  return unit.empty() ? 0 : static_cast<unsigned char>(unit[0]) >> 1 & 0x3F;
}

// The payload without its emulation prevention bytes (the 3 in 00 00 03).
std::string without_emulation_prevention(std::string_view payload) {
  std::string bytes;
  int zeros = 0;
  for (const char c : payload) {
    if (zeros >= 2 && c == 3) {
      zeros = 0;
      continue;
    }
    zeros = c == 0 ? zeros + 1 : 0;
    bytes += c;
  }
  return bytes;
}

// Past the end it reads zeros, as the decoder does.
class BitReader {
 public:
  explicit BitReader(std::string_view bytes) : bytes_(bytes) {}

  std::uint64_t bits(unsigned count) {
    std::uint64_t value = 0;
    for (; count > 0; --count, ++position_) {
      const std::size_t byte = position_ / 8;
      const bool bit = byte < bytes_.size() &&
                       (static_cast<unsigned char>(bytes_[byte]) >> (7 - position_ % 8) & 1);
      value = value << 1 | bit;
    }
    return value;
  }

  void skip(std::uint64_t count) { position_ += count; }

  std::optional<std::uint64_t> exp_golomb() {
    unsigned zeros = 0;
    while (bits(1) == 0) {
      if (++zeros > kMostLeadingZeros) return std::nullopt;
    }
    return (std::uint64_t{1} << zeros) - 1 + bits(zeros);
  }

 private:
  std::string_view bytes_;
  std::uint64_t position_ = 0;
};

// Walks the NAL units of an item's data, each preceded by its length in 4 bytes, as the decoder
// receives them, in pieces that may split a unit anywhere.
class UnitScan {
 public:
  void feed(std::string_view bytes) {
    while (!bytes.empty()) {
      if (!in_unit_) {
        length_ = length_ << 8 | static_cast<unsigned char>(bytes[0]);
        bytes.remove_prefix(1);
        if (++length_bytes_ == 4) begin_unit();
        continue;
      }
      const std::size_t taken = std::min<std::uint64_t>(left_, bytes.size());
      prefix_.append(bytes.substr(0, std::min(taken, kSpsPrefixSize - prefix_.size())));
      bytes.remove_prefix(taken);
      left_ -= taken;
      if (left_ == 0) end_unit();
    }
  }

  // The data ends; a unit that it cuts short counts with what there is of it.
  void finish() {
    if (in_unit_) end_unit();
    length_ = length_bytes_ = 0;
  }

  std::uint64_t largest() const { return largest_; }

 private:
  void begin_unit() {
    in_unit_ = true;
    left_ = length_;
    length_ = length_bytes_ = 0;
    if (left_ == 0) end_unit();
  }

  void end_unit() {
    if (unit_type(prefix_) == kSpsUnitType) largest_ = std::max(largest_, sps_pixels(prefix_));
    prefix_.clear();
    in_unit_ = false;
  }

  bool in_unit_ = false;
  std::uint32_t length_ = 0;
  unsigned length_bytes_ = 0;
  std::uint64_t left_ = 0;
  std::string prefix_;
  std::uint64_t largest_ = 0;
};

// The parameter sets of an hvcC box come in arrays, each unit preceded by its 16-bit length.
std::uint64_t configuration_pixels(std::string_view hvcc_content) {
  constexpr unsigned kFixedFieldsSize = 22;
  ByteReader reader(hvcc_content, kFixedFieldsSize);
  std::uint64_t largest = 0;
  for (auto arrays = reader.big_endian(1); arrays > 0 && reader; --arrays) {
    reader.skip(1);  // completeness and the type that the array claims; the units say their own
    for (auto units = reader.big_endian(2); units > 0 && reader; --units) {
      const auto unit = reader.bytes(reader.big_endian(2));
      if (reader && unit_type(unit) == kSpsUnitType) largest = std::max(largest, sps_pixels(unit));
    }
  }
  return largest;
}

std::optional<std::string_view> extent_data(std::string_view source, const ItemLocation& item,
                                            const Extent& extent) {
  if (extent.offset > std::numeric_limits<std::uint64_t>::max() - item.base_offset) {
    return std::nullopt;
  }
  const std::uint64_t start = item.base_offset + extent.offset;
  if (start > source.size()) return std::nullopt;
  const std::uint64_t length = extent.length == 0 ? source.size() - start : extent.length;
  if (length > source.size() - start) return std::nullopt;
  return source.substr(start, length);
}

}  // namespace

std::uint64_t sps_pixels(std::string_view unit) {
  constexpr unsigned kHeaderSize = 2;
  constexpr unsigned kProfileTierLevelBits = 96;
  constexpr unsigned kSubLayerProfileBits = 88;
  constexpr unsigned kSubLayerLevelBits = 8;
  constexpr unsigned kFourFourFour = 3;

  if (unit.size() < kHeaderSize) return 0;
  const std::string payload = without_emulation_prevention(unit.substr(kHeaderSize));
  BitReader bits(payload);
  bits.skip(4);  // video parameter set id
  const auto sub_layers = bits.bits(3);
  bits.skip(1 + kProfileTierLevelBits);
  bool has_profile[8] = {}, has_level[8] = {};
  for (unsigned i = 0; i < sub_layers; ++i) {
    has_profile[i] = bits.bits(1);
    has_level[i] = bits.bits(1);
  }
  if (sub_layers > 0) bits.skip(2 * (8 - sub_layers));
  for (unsigned i = 0; i < sub_layers; ++i) {
    bits.skip((has_profile[i] ? kSubLayerProfileBits : 0) +
              (has_level[i] ? kSubLayerLevelBits : 0));
  }
  const auto id = bits.exp_golomb();
  const auto chroma_format = bits.exp_golomb();
  if (chroma_format == kFourFourFour) bits.skip(1);  // separate colour planes
  const auto width = bits.exp_golomb();
  const auto height = bits.exp_golomb();
  if (!id || !chroma_format || !width || !height) return 0;
  return *width * *height;
}

std::optional<std::uint64_t> coded_pixels(std::string_view file) {
  const auto meta = find_box(file, "meta");
  if (!meta) return std::nullopt;
  const auto children = ByteReader(meta->content, 4).rest();
  const auto iinf = find_box(children, "iinf");
  const auto iloc = find_box(children, "iloc");
  const auto iprp = find_box(children, "iprp");
  const auto ipco = iprp ? find_box(iprp->content, "ipco") : std::nullopt;
  if (!iinf || !iloc || !ipco) return std::nullopt;
  auto hevc_items = item_ids_of_type(iinf->content, "hvc1");
  std::ranges::sort(hevc_items);
  const auto is_hevc = [&](std::uint32_t id) { return std::ranges::binary_search(hevc_items, id); };

  // The tiles of a grid usually share one configuration, and each is decoded with it.
  std::vector<std::uint64_t> property_pixels;
  for (const BmffBox& property : scan_bmff_boxes(ipco->content)) {
    property_pixels.push_back(property.type == "hvcC" ? configuration_pixels(property.content) : 0);
  }
  std::map<std::uint32_t, std::uint64_t> configured;
  if (const auto ipma = find_box(iprp->content, "ipma")) {
    walk_item_properties(ipma->content, [&](std::uint32_t id, const auto& indices) {
      if (!is_hevc(id)) return true;
      auto& pixels = configured[id];
      for (const std::size_t index : indices) {
        if (index > 0 && index <= property_pixels.size()) {
          pixels = std::max(pixels, property_pixels[index - 1]);
        }
      }
      return true;
    });
  }

  const auto idat = find_box(children, "idat");
  ItemLocations locations(iloc->content);
  if (!locations.has_readable_fields()) return std::nullopt;
  // Items do not share their data, so walking more bytes than the file has is a loop in disguise.
  std::uint64_t budget = file.size();
  std::uint64_t total = 0;
  while (const auto item = locations.next_item()) {
    if (!is_hevc(item->id)) continue;
    if (item->construction_method > 1 || (item->construction_method == 1 && !idat)) {
      return std::nullopt;
    }
    const std::string_view source = item->construction_method == 0 ? file : idat->content;
    UnitScan scan;
    while (const auto extent = locations.next_extent()) {
      const auto data = extent_data(source, *item, *extent);
      if (!data || data->size() > budget) return std::nullopt;
      budget -= data->size();
      scan.feed(*data);
    }
    scan.finish();
    const auto found = configured.find(item->id);
    const std::uint64_t pixels =
        std::max(scan.largest(), found == configured.end() ? 0 : found->second);
    total = pixels > std::numeric_limits<std::uint64_t>::max() - total
                ? std::numeric_limits<std::uint64_t>::max()
                : total + pixels;
  }
  return total;
}

}  // namespace orvi::heif
