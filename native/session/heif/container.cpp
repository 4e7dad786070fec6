/*
 * Assembles a HEIF file around one coded image: the boxes that describe it, then an mdat box with
 * its data. The location box must state where that data starts, which depends on the length of
 * everything before it, so build_heif_container creates the head twice, first to measure it and
 * then with the real offset. Nothing is decoded or compared with the stated width and height.
 */
#include "session/heif/container.h"

#include <limits>

#include "base/text.h"

namespace orvi::heif {
namespace {

constexpr unsigned kItemId = 1;
constexpr std::size_t kBoxHeaderSize = 8;
constexpr char kEmptyName = '\0';

std::string be16(std::uint64_t value) {
  return big_endian(value, 2);
}

std::string be32(std::uint64_t value) {
  return big_endian(value, 4);
}

std::string properties_box(const HevcImageItem& item) {
  std::string properties =
      item.hvcc_box + full_box("ispe", 0, be32(item.width) + be32(item.height));
  // Associations number the properties from 1 in the order they stand in ipco, and the top bit
  // marks one as essential. Appending a property in another place would shift these numbers.
  std::string associations = "\x81\x02";  // hvcC, which is essential, and ispe
  if (const auto& colour = item.colour) {
    properties +=
        box("colr",
            concat("nclx", be16(colour->colour_primaries), be16(colour->transfer_characteristics),
                   be16(colour->matrix_coefficients), colour->full_range ? '\x80' : '\0'));
    associations += '\x03';
  }
  const auto entry = concat(be16(kItemId), big_endian(associations.size(), 1), associations);
  return box("iprp", box("ipco", properties) + full_box("ipma", 0, be32(1) + entry));
}

std::string location_box(std::uint64_t offset, std::uint64_t length) {
  constexpr unsigned kFieldSizes = 0x4400;  // offsets and lengths of 4 bytes, no base offset
  return full_box(
      "iloc", 0,
      concat(be16(kFieldSizes), /* items */ be16(1), be16(kItemId),
             /* this file */ be16(0), /* extents */ be16(1), be32(offset), be32(length)));
}

// All that stands before the mdat box. Its size does not depend on the offset.
std::string file_head(const HevcImageItem& item, std::uint64_t offset, std::uint64_t length) {
  // After four zero bytes and the handler type come 12 reserved bytes and the name, which is just
  // its terminator.
  const auto handler =
      full_box("hdlr", 0, concat(be32(0), "pict", std::string(12, '\0'), kEmptyName));
  const auto entry = full_box("infe", 2, concat(be16(kItemId), be16(0), "hvc1", kEmptyName));
  return box("ftyp", concat("mif1", be32(0), "mif1", "heic")) +
         full_box("meta", 0,
                  concat(handler, full_box("pitm", 0, be16(kItemId)),
                         full_box("iinf", 0, be16(1) + entry), location_box(offset, length),
                         properties_box(item)));
}

}  // namespace

std::optional<std::string> build_heif_container(const HevcImageItem& item, std::string_view data) {
  if (data.empty() || item.width == 0 || item.height == 0 ||
      item.hvcc_box.size() < kBoxHeaderSize) {
    return std::nullopt;
  }
  // For a head of 2643 bytes the data starts at 2651, behind the 8-byte mdat header.
  const std::uint64_t offset = file_head(item, 0, 0).size() + kBoxHeaderSize;
  // The offset and the length are written in 4 bytes each. Bounding their sum keeps both in range,
  // and the size of the mdat box too.
  if (offset + data.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return file_head(item, offset, data.size()) + box("mdat", data);
}

}  // namespace orvi::heif
