/*
 * Checks the pixel count against parameter sets written bit by bit and against files assembled box
 * by box. SpsWriter and sps() produce a set that declares a chosen size, which goes to sps_pixels
 * directly or is planted in a file for coded_pixels. The fixture takes one small encoded picture
 * apart and builds files around its configuration and data, so item locations can vary while the
 * picture data stays the same.
 */
#include "session/heif/coded_size.h"

#include "camsim/pictures.h"
#include "session/heif/container.h"
#include "session/heif/heif_to_jpeg.h"
#include "testing/test_support.h"

namespace orvi::heif {
namespace {

// Writes the fields of a sequence parameter set up to the picture size, and escapes it as a NAL
// unit has to be.
class SpsWriter {
 public:
  // Appends the low `count` bits, highest first. Counts above 64 serve for long runs of zeros, and
  // the comparison with 64 keeps the shift within the width of the value.
  SpsWriter& bits(std::uint64_t value, unsigned count) {
    while (count-- > 0) bits_.push_back(count < 64 && (value >> count & 1));
    return *this;
  }

  // Writes value + 1 in binary behind one zero fewer than it has digits: 6000 becomes 12 zeros and
  // then the 13 bits of 6001.
  SpsWriter& exp_golomb(std::uint64_t value) {
    const unsigned length = std::bit_width(value + 1);
    return bits(0, length - 1).bits(value + 1, length);
  }

  std::string unit() const {
    std::string payload;
    for (std::size_t i = 0; i < bits_.size(); i += 8) {
      unsigned char byte = 0;
      for (std::size_t j = i; j < i + 8; ++j) byte = byte << 1 | (j < bits_.size() && bits_[j]);
      // Two zero bytes before a byte of at most 3 would read as a start code or an escape, so a 3
      // goes in between. The test looks at the escaped output, so an inserted 3 starts the run of
      // zeros afresh.
      if (payload.ends_with("\0\0"s) && byte <= 3) payload += '\3';
      payload += char(byte);
    }
    return "\x42\x01" + payload;
  }

 private:
  std::vector<bool> bits_;
};

std::string sps(std::uint64_t width, std::uint64_t height, unsigned sub_layers = 0,
                unsigned chroma_format = 1) {
  SpsWriter writer;
  writer.bits(0, 4).bits(sub_layers, 3).bits(1, 1).bits(0, 96);
  for (unsigned i = 0; i < sub_layers; ++i) writer.bits(0b11, 2);  // profile and level present
  // With any sub-layers present, their flags are padded to 16 bits: two sub-layers give 4 bits of
  // flags and 12 of padding.
  if (sub_layers > 0) writer.bits(0, 2 * (8 - sub_layers));
  for (unsigned i = 0; i < sub_layers; ++i) writer.bits(0, 88 + 8);
  writer.exp_golomb(0).exp_golomb(chroma_format);
  if (chroma_format == 3) writer.bits(0, 1);
  return writer.exp_golomb(width).exp_golomb(height).bits(1, 1).unit();
}

TEST(CodedSize, IsReadFromTheParameterSet) {
  const std::pair<std::string, std::uint64_t> cases[] = {
      {sps(6000, 4000), 24'000'000},
      {sps(16000, 16000, 2, 3), 256'000'000},
      {sps(1, 1, 7), 1},
      {sps(2'097'150, 1), 2'097'150},      // 20 leading zeros
      {sps(2'097'151, 1), 0},              // 21: the decoder gives up
      {sps(6000, 4000).substr(0, 16), 0},  // cut before the size
      {"\x42"s, 0},
  };
  for (const auto& [unit, pixels] : cases) EXPECT_EQ(sps_pixels(unit), pixels);
}

std::string be16(std::uint64_t value) {
  return big_endian(value, 2);
}

std::string be32(std::uint64_t value) {
  return big_endian(value, 4);
}

class CodedSizeOfFile : public testing::Test {
 protected:
  // Another sequence parameter set, added to the decoder configuration as an array of its own.
  static std::string with_parameter_set(const std::string& hvcc_box, const std::string& unit) {
    std::string content = hvcc_box.substr(8);
    // Byte 22 of the configuration counts its arrays, so it has to grow with the one appended
    // below, which holds a single unit of type 33.
    ++content[22];
    content += concat("\xA1\0\1"s, be16(unit.size()), unit);
    return box("hvcC", content);
  }

  // HEVC items that share the picture's configuration, as the tiles of a grid do, each with the
  // given extents: pairs of offset into the image data, or the length of the file, and length.
  std::string items(
      const std::vector<std::vector<std::pair<std::uint64_t, std::uint64_t>>>& extents,
      unsigned field_sizes = 0x4400) const {
    const auto head = [&](std::uint64_t data_offset) {
      std::string entries, locations, associations;
      for (std::size_t id = 1; id <= extents.size(); ++id) {
        entries += full_box("infe", 2, be16(id) + be16(0) + "hvc1" + '\0');
        locations += be16(id) + be16(0) + be16(extents[id - 1].size());
        // The top two hex digits of field_sizes are the byte widths of offset and length, so
        // 0x4400 writes 4 bytes for each.
        for (const auto& [offset, length] : extents[id - 1]) {
          locations += big_endian(offset + data_offset, field_sizes >> 12) +
                       big_endian(length, field_sizes >> 8 & 0xF);
        }
        associations += be16(id) + "\1\x81";
      }
      return box("ftyp", "heic") +
             full_box(
                 "meta", 0,
                 full_box("iinf", 0, be16(extents.size()) + entries) +
                     full_box("iloc", 0, be16(field_sizes) + be16(extents.size()) + locations) +
                     box("iprp", box("ipco", image.hvcc_box) +
                                     full_box("ipma", 0, be32(extents.size()) + associations)));
    };
    // The first pass only measures the head. Its fields have fixed widths, so real offsets leave
    // the length unchanged; the 8 bytes are the mdat header.
    const std::uint64_t data_offset = head(0).size() + 8;
    return head(data_offset) + box("mdat", image.data + image.data);
  }

  const camsim::HevcImage image = camsim::last_hevc_image(camsim::make_heif({320, 214}));
  const std::uint64_t size = image.data.size();
  const std::string huge = sps(16000, 16000);
};

TEST_F(CodedSizeOfFile, CountsWhatTheDecoderIsGivenForEveryItem) {
  using Sizes = std::vector<std::pair<int, int>>;
  const std::tuple<camsim::Scene, camsim::HeifFormat, Sizes> cases[] = {
      {{320, 214}, {.bit_depth = 8, .chroma = "420"}, {{320, 214}}},
      {{321, 215}, {}, {{321, 215}}},  // a grid of one tile
      {{960, 640}, {.with_thumbnail = true}, {{960, 640}, {320, 213}}},
  };
  for (const auto& [scene, format, sizes] : cases) {
    // HEVC codes whole blocks, so the coded size may exceed the shown one: 320 by 214 must count
    // at least 68,480 pixels and fewer than 336 times 230, which is 77,280.
    std::uint64_t least = 0, most = 0;
    for (const auto& [width, height] : sizes) {
      least += width * height;
      most += (width + 16) * (height + 16);
    }
    const auto pixels = coded_pixels(camsim::make_heif(scene, format)).value();
    EXPECT_GE(pixels, least);
    EXPECT_LT(pixels, most);
  }

  const auto one = coded_pixels(items({{{0, size}}})).value();
  EXPECT_EQ(coded_pixels(items({{{0, size}}, {{size, size}}})), 2 * one);

  // The huge set arrives once through the configuration and once ahead of the picture data, while
  // the file still states 320 by 214. The largest set counts for the item, not the sum of its
  // sets.
  const auto out_of_band =
      *build_heif_container({with_parameter_set(image.hvcc_box, huge), 320, 214}, image.data);
  const auto in_band = *build_heif_container({image.hvcc_box, 320, 214},
                                             concat(be32(huge.size()), huge, image.data));
  for (const std::string& file : {out_of_band, in_band}) {
    EXPECT_EQ(coded_pixels(file), 256'000'000u);
    EXPECT_FALSE(heif_to_jpeg(file, kHeifType));
  }
}

TEST_F(CodedSizeOfFile, IsUnknownWhereTheDataOfAnItemIsNot) {
  EXPECT_TRUE(coded_pixels(items({{{0, size}}})));
  // The image data is stored twice at the end of the file, so this extent asks for one byte more
  // than there is, and the next one starts past the end.
  EXPECT_FALSE(coded_pixels(items({{{0, 2 * size + 1}}})));
  EXPECT_FALSE(coded_pixels(items({{{2 * size + 1, 1}}})));
  // Extents that reach to the end of the file, again and again.
  EXPECT_FALSE(coded_pixels(items({{{0, 0}, {0, 0}}})));
  // Offsets 9 bytes wide do not fit a 64-bit number.
  EXPECT_FALSE(coded_pixels(items({{{0, size}}}, 0x9400)));
  EXPECT_FALSE(coded_pixels(""));
}

}  // namespace
}  // namespace orvi::heif
