// Prints a small HEIF file in which the fuzzer's search finds a thumbnail, with the decoder
// configuration of a real picture, as a place to start from.
#include <iostream>
#include <string_view>

#include "session/heif/container.h"

namespace {

using namespace std::string_view_literals;

#include "session/heif/probe_sample.inc"

}  // namespace

int main() {
  using namespace orvi::heif;
  const HevcImageItem item{std::string(kSampleHvcc), 320, 214, NclxColour{9, 16, 9}};
  std::cout << *build_heif_container(item, "data");
}
