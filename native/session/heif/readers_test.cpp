/*
 * Tests the box readers and the two thumbnail searches on hand-written bytes, without decoding
 * anything. Expected sizes and offsets are spelled out, so a change in layout shows up even where
 * writer and reader still agree with each other. HeifHead and the local helpers build valid heads,
 * and the cases then alter one detail at a time or cut the bytes short.
 */
#include "session/heif/thumbnail_search.h"
#include "testing/test_support.h"

namespace orvi::heif {
namespace {

std::string be16(std::uint64_t value) {
  return big_endian(value, 2);
}

std::string be32(std::uint64_t value) {
  return big_endian(value, 4);
}

const std::string kHvcc = box("hvcC", "configuration");

TEST(Container, IsLaidOutBoxByBox) {
  HevcImageItem item{box("hvcC", std::string(2430, 'c')), 320, 214};
  const std::string data(5115, 'd');
  const std::string plain = *build_heif_container(item, data);
  // The head takes 2643 bytes and the mdat header 8, so the data begins at 2651 and 5115 more
  // bytes end the file at 7766.
  EXPECT_EQ(plain.size(), 7766u);
  EXPECT_EQ(plain.substr(2651), data);
  EXPECT_THAT(plain,
              AllOf(StartsWith("\0\0\0\x18"
                               "ftypmif1\0\0\0\0mif1heic"s),
                    HasSubstr("iloc\0\0\0\0\x44\0\0\1\0\1\0\0\0\1"s + be32(2651) + be32(5115)),
                    HasSubstr("\x15ipma\0\0\0\0\0\0\0\1\0\1\2\x81\2"s)));

  item.colour = {9, 16, 9, true};
  const std::string coloured = *build_heif_container(item, data);
  // Twenty bytes more than without colour: 19 for the colr box and one for its association.
  EXPECT_EQ(coloured.size(), 7786u);
  // The literal is split because the c of colr would otherwise be read as part of the hex escape.
  EXPECT_THAT(coloured, HasSubstr("\x13"
                                  "colrnclx\0\x09\0\x10\0\x09\x80"s));
  EXPECT_EQ(find_heif_thumbnail(coloured, data.size())->item.colour, item.colour);

  EXPECT_FALSE(build_heif_container(item, ""));
  EXPECT_FALSE(build_heif_container({kHvcc, 0, 214}, data));
  // One byte short of a box header.
  EXPECT_FALSE(build_heif_container({"7 bytes", 320, 214}, data));
}

TEST(Boxes, TheScanEndsAtTheFirstBoxThatDoesNotFit) {
  // Size 1 means that a 64-bit size follows the type, here 18 for 16 bytes of header and two of
  // content; size 0 means up to the end of the data. In the wrapping case the box starts at 8, and
  // adding its size of 2^64 - 8 would give 0.
  const std::pair<std::string, const char*> cases[] = {
      {box("meta", "ab") + box("mdat", ""), "ftyp= meta=ab mdat="},
      {be32(1) + "wide" + big_endian(18, 8) + "ab" + box("next", ""), "ftyp= wide=ab next="},
      {be32(0) + "rest" + "abc", "ftyp= rest=abc"},
      {be32(11) + "long" + "ab", "ftyp="},
      {be32(7) + "tiny" + box("next", ""), "ftyp="},
      {be32(1) + "wrap" + big_endian(UINT64_MAX - 7, 8), "ftyp="},
      {be32(1) + "half" + "1234", "ftyp="}};
  for (const auto& [rest, expected] : cases) {
    // A good box comes first in each case, which shows that what precedes a broken box is kept.
    const std::string data = box("ftyp", "") + rest;
    std::vector<std::string> found;
    for (const auto& one : scan_bmff_boxes(data))
      found.push_back(concat(one.type, "=", one.content));
    EXPECT_EQ(join(found, " "), expected);
  }
}

TEST(Boxes, PropertyIndicesFollowVersionAndFlags) {
  // Version 1 has 32-bit item ids and flag 1 has 16-bit associations, whose top bit is not part of
  // the index: 0x8103 gives 0x103. Item 7 is listed without properties, which differs from item 8,
  // which is not listed.
  const std::string wide =
      "\1\0\0\1"s + be32(2) + be32(7) + "\0"s + be32(70000) + "\1" + be16(0x8103);
  EXPECT_THAT(item_property_indices(wide, 70000).value(), ElementsAre(0x103));
  EXPECT_THAT(item_property_indices(wide, 7).value(), IsEmpty());
  EXPECT_EQ(item_property_indices(wide, 8), std::nullopt);
  EXPECT_EQ(item_property_indices(wide.substr(0, wide.size() - 1), 70000), std::nullopt);
}

// A grid (item 1) and two HEVC items, of 100 (item 2) and 200 bytes (item 3).
struct HeifHead {
  // Refers to the configuration, the size, the nclx colour and the rotation, then to 0, which
  // means no property, and to 127, past the end of the list. The last two have to be skipped.
  std::string associations_of_third = "\x81\2\3\4\0\x7F"s;
  // The grid has the same length as item 3, so a search that went by length alone would hit the
  // wrong item.
  std::string iloc = full_box(
      "iloc", 1, be16(0x4400) + be16(3) + extent(1, 200) + extent(2, 100) + extent(3, 200));

  static std::string extent(int id, int length) {
    return be16(id) + be32(0) + be16(1) + be32(5000) + be32(length);
  }

  std::string bytes() const {
    const auto entry = [](int id, const char* type) {
      return full_box("infe", 2, be16(id) + be16(0) + type + '\0');
    };
    const std::string properties = kHvcc + full_box("ispe", 0, be32(320) + be32(214)) +
                                   box("colr", "nclx" + be16(9) + be16(16) + be16(9) + "\x80") +
                                   box("irot", "\1") + box("colr", "prof and more bytes");
    // Only item 3 gets associations, so item 2 can be located but not described.
    const std::string ipma =
        be32(1) + be16(3) + char(associations_of_third.size()) + associations_of_third;
    return box("ftyp", "heix") +
           full_box("meta", 0,
                    full_box("iinf", 0,
                             be16(3) + entry(1, "grid") + entry(2, "hvc1") + entry(3, "hvc1")) +
                        iloc + box("iprp", box("ipco", properties) + full_box("ipma", 0, ipma)));
  }
};

TEST(HeifThumbnail, IsTheHevcItemOfTheRightLength) {
  const std::string head = HeifHead().bytes();
  const auto found = find_heif_thumbnail(head, 200).value();
  EXPECT_EQ(found.item.hvcc_box, kHvcc);
  EXPECT_EQ(std::pair(found.item.width, found.item.height), std::pair(320u, 214u));
  EXPECT_EQ(found.item.colour, (NclxColour{9, 16, 9, true}));
  EXPECT_EQ(found.rotation, 1);

  // The second colr box holds a profile instead of nclx values, and being the later one it leaves
  // the colour absent.
  EXPECT_EQ(find_heif_thumbnail(HeifHead{"\1\2\3\5"}.bytes(), 200)->item.colour, std::nullopt);
  EXPECT_FALSE(find_heif_thumbnail(HeifHead{"\1\3"}.bytes(), 200));  // no size
  EXPECT_FALSE(find_heif_thumbnail(head, 100));                      // no properties
  EXPECT_FALSE(find_heif_thumbnail(head, 300));
  // The meta box runs to the end of the head, so any cut leaves it incomplete.
  for (std::size_t size = 0; size < head.size(); ++size) {
    EXPECT_FALSE(find_heif_thumbnail(head.substr(0, size), 200));
  }
}

TEST(HeifThumbnail, BillionsOfEmptyExtentsCostNothing) {
  std::string items;
  // Field widths of 0 let extents take no bytes, so about 393 kB declare 65535 * 65535, or
  // 4,294,836,225, of them. Stepping through each would take far too long.
  for (int i = 0; i < 65535; ++i) items += be16(i) + be16(0) + be16(65535);
  EXPECT_FALSE(find_heif_thumbnail(
      HeifHead{.iloc = full_box("iloc", 0, be16(0) + be16(65535) + items)}.bytes(), 200));
}

TEST(Cr3Thumbnail, NeedsAPlausibleSizeAndTakesTheOrientation) {
  const auto head = [](int width, int height, const std::string& tiff) {
    return box("CMT1", tiff) + box("THMB", be32(0) + be16(2) + be16(width) + be16(height) + kHvcc);
  };
  // A big-endian TIFF whose orientation entry follows `entries_before` filler entries of 12 bytes
  // each.
  const auto big = [](int entries_before, int orientation) {
    return "MM\0*"s + be32(8) + be16(entries_before + 1) + std::string(12 * entries_before, '\7') +
           be16(0x0112) + be16(3) + be32(1) + be16(orientation) + be16(0);
  };
  // Orientation is still read as the 512th entry but ignored as the 513th. The fourth case is
  // little-endian, and the last points its directory outside the data; an unreadable orientation
  // gives rotation 0, not a failure.
  const std::pair<std::string, int> cases[] = {
      {big(0, 6), 3},
      {big(511, 8), 1},
      {big(512, 8), 0},
      {"II*\0\x08\0\0\0\1\0\x12\1\3\0\1\0\0\0\3\0\0\0"s, 2},
      {"MM\0*"s + be32(UINT32_MAX), 0}};
  for (const auto& [tiff, rotation] : cases) {
    const auto found = find_cr3_thumbnail(head(320, 214, tiff)).value();
    EXPECT_EQ(found.rotation, rotation);
    EXPECT_EQ(found.item.hvcc_box, kHvcc);
    EXPECT_EQ(found.item.width, 320u);
  }
  // Taller than wide, one pixel too wide, and without height.
  for (const auto& [width, height] : {std::pair(214, 320), {4097, 214}, {320, 0}}) {
    EXPECT_FALSE(find_cr3_thumbnail(head(width, height, "")));
  }
  const std::string whole = head(320, 214, "");
  // Losing the last byte leaves the configuration box incomplete.
  EXPECT_FALSE(find_cr3_thumbnail(whole.substr(0, whole.size() - 1)));
}

}  // namespace
}  // namespace orvi::heif
