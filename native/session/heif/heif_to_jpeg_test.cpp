/*
 * Runs simulated camera pictures through the conversion and compares the decoded JPEG with the
 * scene they were made from. Other cases feed it wrong types, damaged data and oversized pictures.
 * The thumbnail case joins the search, the container builder and the converter: it finds a
 * description in the start of a file, wraps the thumbnail's data with it and converts the result.
 */
#include "session/heif/heif_to_jpeg.h"

#include "camsim/pictures.h"
#include "session/heif/container.h"
#include "session/heif/decode_probe.h"
#include "session/heif/thumbnail_search.h"
#include "testing/test_support.h"

namespace orvi::heif {
namespace {

using camsim::HeifFormat;
using camsim::Scene;

// The mean difference of a colour component between the scene and the picture, which shows it
// turned clockwise by `rotate` degrees.
double difference(const Scene& scene, const camsim::Bitmap& picture, int rotate) {
  double sum = 0;
  for (int y = 0; y < scene.height; ++y) {
    for (int x = 0; x < scene.width; ++x) {
      const int back_x = scene.width - 1 - x, back_y = scene.height - 1 - y;
      // Indexed by quarter turns. For a scene of 320 by 214, the corner (0, 0) lands at (213, 0)
      // after 90 degrees, (319, 213) after 180 and (0, 319) after 270.
      const std::pair<int, int> places[] = {{x, y}, {back_y, x}, {back_x, back_y}, {y, back_x}};
      const auto a = scene.colour_at(x, y);
      const auto b = picture.colour_at(places[rotate / 90].first, places[rotate / 90].second);
      sum += std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue);
    }
  }
  return sum / (3.0 * scene.width * scene.height);
}

TEST(HeifToJpeg, KeepsSizeColoursAndOrientation) {
  const std::pair<Scene, HeifFormat> cases[] = {
      {{320, 214}, {.bit_depth = 8, .chroma = "420", .matrix = 6}},
      {{320, 214}, {.bit_depth = 8, .chroma = "422", .matrix = 1, .full_range = false}},
      {{320, 214}, {.bit_depth = 10, .chroma = "420", .matrix = 1, .full_range = false}},
      {{320, 214}, {.bit_depth = 10, .chroma = "422"}},
      {{320, 214}, {.bit_depth = 10, .chroma = "422", .rotate = 90}},
      {{320, 214}, {.bit_depth = 10, .chroma = "422", .rotate = 180}},
      {{320, 214}, {.bit_depth = 8, .chroma = "420", .rotate = 270}},
      {{321, 215}, {.bit_depth = 8, .chroma = "420"}},
      {{321, 215}, {.bit_depth = 10, .chroma = "422"}},
  };
  for (const auto& [scene, format] : cases) {
    SCOPED_TRACE(concat(scene.width, " wide, ", format.bit_depth, " bits, ", format.chroma,
                        ", matrix ", format.matrix, ", turned ", format.rotate));
    const auto jpeg = heif_to_jpeg(camsim::make_heif(scene, format), "image/heif");
    ASSERT_TRUE(jpeg);
    const auto picture = camsim::decode_jpeg(*jpeg);
    // A quarter turn swaps the sides, so 320 by 214 turned by 90 or 270 degrees must come out as
    // 214 by 320.
    ASSERT_EQ(std::pair(picture.width, picture.height), format.rotate % 180
                                                            ? std::pair(scene.height, scene.width)
                                                            : std::pair(scene.width, scene.height));
    // Both codecs are lossy, so the colours may differ slightly on average; a picture turned the
    // wrong way would compare unrelated places of the scene.
    EXPECT_LT(difference(scene, picture, format.rotate), 3.5);
  }
}

TEST(HeifToJpeg, GivesNothingForAnythingElse) {
  const std::string file = camsim::make_heif({320, 214});
  // The content type is compared exactly, so even different capitals are refused.
  EXPECT_FALSE(heif_to_jpeg(file, "image/HEIF"));
  EXPECT_FALSE(heif_to_jpeg("", "image/heif"));
  EXPECT_FALSE(heif_to_jpeg(camsim::make_jpeg({64, 64}), "image/heif"));
  EXPECT_FALSE(heif_to_jpeg(file.substr(0, file.size() / 2), "image/heif"));
}

TEST(HeifToJpeg, RefusesTooManyPixels) {
  const auto [hvcc_box, data] = camsim::last_hevc_image(camsim::make_heif({320, 214}));
  EXPECT_TRUE(heif_to_jpeg(*build_heif_container({hvcc_box, 320, 214}, data), "image/heif"));
  // The data is the same as in the line before and only the stated size differs. Each side is
  // below 16384, so it is the 256,000,000 pixels that exceed the limit.
  EXPECT_FALSE(heif_to_jpeg(*build_heif_container({hvcc_box, 16000, 16000}, data), "image/heif"));
}

// An odd-sized picture is stored as a grid whose tile is an HEVC item too; the thumbnail is the one
// whose data the camera sends.
TEST(HeifThumbnail, OfAGridPictureIsFoundAndDecoded) {
  const Scene scene{961, 643};
  const std::string file = camsim::make_heif(scene, {.with_thumbnail = true});
  // Makes sure that the picture really is stored as a grid, without which the case would not test
  // what it is for.
  ASSERT_THAT(file, HasSubstr("grid"));
  const auto thumbnail = camsim::last_hevc_image(file);
  // The search sees only the first 8192 bytes and picks the item by the length of its data.
  const auto found =
      find_heif_thumbnail(std::string_view(file).substr(0, 8192), thumbnail.data.size());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->item.hvcc_box, thumbnail.hvcc_box);
  EXPECT_EQ(std::pair(found->item.width, found->item.height), std::pair(320u, 214u));

  const auto jpeg = heif_to_jpeg(*build_heif_container(found->item, thumbnail.data), kHeifType);
  ASSERT_TRUE(jpeg);
  const auto picture = camsim::decode_jpeg(*jpeg);
  EXPECT_EQ(std::pair(picture.width, picture.height), std::pair(320, 214));
  // Sampling near the top and near the bottom shows that the picture is upright and not merely of
  // the right size.
  EXPECT_GT(picture.colour_at(300, 5).blue, 150);   // sky
  EXPECT_LT(picture.colour_at(300, 200).blue, 80);  // hills
}

TEST(DecodeProbe, DecodesItsSample) {
  // Depends on the installed libheif having an HEVC decoder.
  EXPECT_TRUE(can_decode_heif());
}

}  // namespace
}  // namespace orvi::heif
