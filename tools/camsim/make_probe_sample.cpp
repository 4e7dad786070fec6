// Writes the picture that the codec probe decodes:
//
//   cmake --build --preset release --target make_probe_sample
//   build/release/bin/make_probe_sample > native/session/heif/probe_sample.inc
#include <cstdio>

#include "camsim/pictures.h"

namespace {

// The cast keeps a byte such as 0x80 from being sign-extended and printed as ffffff80. As every
// byte is escaped, no \x escape can swallow a following hex digit. The sv suffix takes the length
// from the literal, so zero bytes do not end the constant.
void print_constant(const char* name, std::string_view bytes) {
  std::printf("constexpr auto %s =\n    \"", name);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0 && i % 22 == 0) std::printf("\"\n    \"");
    std::printf("\\x%02x", static_cast<unsigned char>(bytes[i]));
  }
  std::printf("\"sv;\n");
}

}  // namespace

int main() {
  using namespace orvi::camsim;
  const HevcImage image =
      last_hevc_image(make_heif({320, 214}, {.bit_depth = 8, .chroma = "420", .matrix = 6}));
  std::printf(
      "// An HEVC still of 320 x 214 pixels, made by tools/camsim/make_probe_sample.cpp.\n");
  print_constant("kSampleHvcc", image.hvcc_box);
  print_constant("kSampleData", image.data);
}
