/*
 * Wraps embedded HEVC data in a 320 by 214 container and counts any JPEG from heif_to_jpeg as
 * success, whatever it shows.
 */
#include "session/heif/decode_probe.h"

#include "session/heif/container.h"
#include "session/heif/heif_to_jpeg.h"

namespace orvi::heif {
namespace {

using namespace std::string_view_literals;

#include "session/heif/probe_sample.inc"

}  // namespace

bool can_decode_heif() {
  const auto file = build_heif_container({std::string(kSampleHvcc), 320, 214}, kSampleData);
  return file && heif_to_jpeg(*file, kHeifType);
}

}  // namespace orvi::heif
