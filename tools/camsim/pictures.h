// Real picture files of a drawn landscape, which differs with the seed: sky above, dark hills
// below.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvi::camsim {

struct Rgb {
  int red;
  int green;
  int blue;
};

struct Scene {
  int width;
  int height;
  unsigned seed = 0;

  Rgb colour_at(int x, int y) const;
};

std::string make_jpeg(const Scene& scene);

struct HeifFormat {
  int bit_depth = 10;
  std::string chroma = "422";  // or "420"
  int matrix = 9;              // the nclx code: 1 is BT.709, 6 is BT.601, 9 is BT.2020
  bool full_range = true;
  int rotate = 0;  // degrees clockwise, stored as an irot property
  bool with_thumbnail = false;
};

std::string make_heif(const Scene& scene, const HeifFormat& format = {});

// The pieces of the last image in a file that make_heif has made: its thumbnail, if it has one.
struct HevcImage {
  std::string hvcc_box;
  std::string data;
};
HevcImage last_hevc_image(std::string_view heif);

// Decodes a JPEG, for checks of what the program has made.
struct Bitmap {
  int width;
  int height;
  std::string rgb;

  Rgb colour_at(int x, int y) const;
};
Bitmap decode_jpeg(std::string_view jpeg);

}  // namespace orvi::camsim
