// Reading and writing boxes of the ISO base media file format, which HEIF and CR3 files share.
// Every size and offset in the data is untrusted; nothing here reads outside the data.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvi::heif {

// Reads fields one after another. The first read past the end fails the reader for good, and every
// read then yields nothing, so a caller checks once after a run of reads.
class ByteReader {
 public:
  explicit ByteReader(std::string_view data, std::uint64_t position = 0);

  explicit operator bool() const { return !failed_; }

  std::string_view bytes(std::uint64_t size);
  void skip(std::uint64_t size) { bytes(size); }
  std::string_view rest() const { return rest_; }

  // An integer of `size` bytes; 0 for a size above 8.
  std::uint64_t big_endian(unsigned size);
  std::uint64_t little_endian(unsigned size);

 private:
  std::string_view rest_;
  bool failed_ = false;
};

// The views point into the scanned data.
struct BmffBox {
  std::string_view type;
  std::string_view whole;    // header included
  std::string_view content;  // of a full box: from its version byte on
};

// The boxes that follow each other in `region`, up to the first one that does not fit.
std::vector<BmffBox> scan_bmff_boxes(std::string_view region);
std::optional<BmffBox> find_box(std::string_view region, std::string_view type);

// The items of an iinf box that have this type, in stored order.
std::vector<std::uint32_t> item_ids_of_type(std::string_view iinf_content, std::string_view type);

struct ItemLocation {
  std::uint32_t id;
  unsigned construction_method;  // 0: in the file, 1: in the idat box, 2: in another item
  std::uint64_t base_offset;
};

struct Extent {
  std::uint64_t offset;
  std::uint64_t length;  // 0: to the end of the data
};

// Walks the content of an iloc box without storing what it lists: a few bytes can announce
// millions of extents. Extents whose fields take no bytes at all are all the same, so an item
// yields at most one of them.
class ItemLocations {
 public:
  explicit ItemLocations(std::string_view iloc_content);

  // Whether every offset and length field has at most 8 bytes, so that its value can be read.
  bool has_readable_fields() const;

  // The next item, skipping what is left of the extents of the one before; absent after the last
  // one and where the content ends inside an item's fields.
  std::optional<ItemLocation> next_item();
  // The next extent of the item that next_item yielded; absent after its last one.
  std::optional<Extent> next_extent();

 private:
  ByteReader reader_;
  unsigned version_;
  unsigned offset_size_;
  unsigned length_size_;
  unsigned base_offset_size_;
  unsigned index_size_;
  std::uint64_t items_left_;
  std::uint64_t extents_left_ = 0;
};

// Calls `visit` with each entry of an ipma box's content, item id and the positions of its
// properties in the ipco box, counted from 1, until the content ends or `visit` answers false.
void walk_item_properties(
    std::string_view ipma_content,
    const std::function<bool(std::uint32_t, const std::vector<std::uint16_t>&)>& visit);

// The item's properties as positions in the ipco box, counted from 1.
std::optional<std::vector<std::uint16_t>> item_property_indices(std::string_view ipma_content,
                                                                std::uint32_t item_id);

struct NclxColour {
  std::uint16_t colour_primaries;
  std::uint16_t transfer_characteristics;
  std::uint16_t matrix_coefficients;
  bool full_range;

  bool operator==(const NclxColour&) const = default;
};

std::optional<NclxColour> parse_nclx(std::string_view colr_content);

// The TIFF orientation in the CMT1 box of a CR3 file's head.
std::optional<std::uint16_t> read_cr3_orientation(std::string_view head);

std::string big_endian(std::uint64_t value, unsigned size);
std::string box(std::string_view type, std::string_view content);
std::string full_box(std::string_view type, std::uint8_t version, std::string_view content);

}  // namespace orvi::heif
