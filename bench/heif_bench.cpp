// Converts a 24-megapixel, 10-bit HEIF picture to JPEG, against heif-convert on the same file at
// the same quality. The goal: no slower.
#include <fstream>
#include <sstream>

#include "bench/harness.h"
#include "camsim/pictures.h"
#include "session/heif/heif_to_jpeg.h"

namespace orvi::bench {
namespace {

int contend(const std::string& input, const std::string& output) {
  std::ostringstream bytes;
  bytes << std::ifstream(input, std::ios::binary).rdbuf();
  const auto jpeg = heif::heif_to_jpeg(bytes.view(), heif::kHeifType);
  return jpeg && std::ofstream(output, std::ios::binary) << *jpeg ? 0 : 1;
}

void measure(const camsim::HeifFormat& format) {
  const Scratch input_folder, output_folder;
  const std::string input = input_folder.path / "sample.heif";
  const std::string output = output_folder.path / "sample.jpg";
  std::ofstream(input, std::ios::binary) << camsim::make_heif({6000, 4000}, format);
  compare("6000 x 4000 pixels, 10 bits, chroma " + format.chroma,
          {{"heif_to_jpeg", {own_command({input, output})}},
           {"heif-convert", {{"heif-convert", "--quiet", "-q", "90", input, output}}}},
          output_folder);
}

}  // namespace
}  // namespace orvi::bench

int main(int argc, char** argv) {
  using namespace orvi::bench;
  if (const auto arguments = contender_arguments(argc, argv); !arguments.empty()) {
    return contend(arguments.at(0), arguments.at(1));
  }
  measure({.chroma = "422"});
  measure({.chroma = "420"});
}
