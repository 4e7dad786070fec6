/*
 * Draws a landscape from a formula, encodes it with libjpeg or libheif, and reads such files back.
 * Both encoders take their pixels from Scene::colour_at, which depends only on the position, the
 * size and the seed, so the same scene gives the same colours in either format. last_hevc_image
 * relies on the layout that make_heif writes. A libheif error is thrown as std::runtime_error,
 * while the JPEG functions keep libjpeg's standard handler, which ends the process on a fatal
 * error.
 */
#include "camsim/pictures.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>
#include <libheif/heif.h>

#include "base/owned.h"

namespace orvi::camsim {
namespace {

constexpr int kThumbnailWidth = 320;

void check(const heif_error& error) {
  if (error.code != heif_error_Ok) throw std::runtime_error(error.message);
}

// Drawn as YCbCr, so that the file's colours do not depend on libheif's own conversion.
void draw_planes(heif_image* image, const Scene& scene, const HeifFormat& format) {
  // A matrix other than 1 or 9 gets the BT.601 weights. Green takes the rest, 1 - kr - kb, so the
  // three always add up to 1.
  const double kr = format.matrix == 1 ? 0.2126 : format.matrix == 9 ? 0.2627 : 0.299;
  const double kb = format.matrix == 1 ? 0.0722 : format.matrix == 9 ? 0.0593 : 0.114;
  // The 8-bit levels below are scaled by this: 1 at 8 bits, 4 at 10 bits, so that limited-range
  // white is 235 or 940. A depth below 8 would make the shift negative.
  const int unit = 1 << (format.bit_depth - 8);
  const auto sample = [&](heif_channel channel, Rgb c) {
    const double luma = (kr * c.red + (1 - kr - kb) * c.green + kb * c.blue) / 255;
    const double full = 256 * unit - 1;
    if (channel == heif_channel_Y)
      return format.full_range ? luma * full : (16 + 219 * luma) * unit;
    // The divisor brings the difference into -0.5 to 0.5. Pure blue has a luma of kb, so it gives
    // (1 - kb) / (2 - 2 * kb) = 0.5, and in 8-bit limited range Cb becomes 128 + 0.5 * 224 = 240.
    const double difference = channel == heif_channel_Cb ? (c.blue / 255.0 - luma) / (2 - 2 * kb)
                                                         : (c.red / 255.0 - luma) / (2 - 2 * kr);
    return 128 * unit + difference * (format.full_range ? full : 224 * unit);
  };

  for (const heif_channel channel : {heif_channel_Y, heif_channel_Cb, heif_channel_Cr}) {
    // Chroma is halved across for both formats, but down only for 4:2:0.
    const int step_x = channel == heif_channel_Y ? 1 : 2;
    const int step_y = format.chroma == "420" ? step_x : 1;
    // Rounded up, so that an odd edge keeps its chroma: a width of 5 gives 3 columns, which sample
    // the pixels 0, 2 and 4.
    const int width = (scene.width + step_x - 1) / step_x;
    const int height = (scene.height + step_y - 1) / step_y;
    check(heif_image_add_plane(image, channel, width, height, format.bit_depth));
    int stride;
    // The stride is in bytes and may be more than the samples take, so rows are stepped by it and
    // never by the width.
    std::uint8_t* row = heif_image_get_plane(image, channel, &stride);
    for (int y = 0; y < height; ++y, row += stride) {
      for (int x = 0; x < width; ++x) {
        // Chroma takes the colour of the top left pixel of its block, not an average.
        const auto value = std::lround(sample(channel, scene.colour_at(x * step_x, y * step_y)));
        if (format.bit_depth == 8) {
          row[x] = value;
        } else {
          reinterpret_cast<std::uint16_t*>(row)[x] = value;
        }
      }
    }
  }
}

// Reads a big-endian number: 00 00 01 02 gives 258. Near the end it uses the bytes that are left,
// and a position past the end throws std::out_of_range.
std::size_t be32_at(std::string_view bytes, std::size_t position) {
  std::size_t value = 0;
  for (const unsigned char byte : bytes.substr(position, 4)) value = value << 8 | byte;
  return value;
}

}  // namespace

Rgb Scene::colour_at(int x, int y) const {
  const double u = double(x) / width;
  const double v = double(y) / height;
  const int tint = seed * 37 % 100;
  // Unsigned arithmetic wraps, and the top three bits of the hash give a grain of 0 to 7 that is
  // the same at each run.
  const int grain = (x * 73856093u ^ y * 19349663u) * 2654435761u >> 29;
  // The ridge stays between 0.51 and 0.73 of the height, so the sun, which reaches down to about
  // 0.36, is never cut by it.
  const double ridge = 0.62 + 0.08 * std::sin(u * 7 + seed) + 0.03 * std::sin(u * 19 + seed * 3);
  if (v > ridge) return {20 + tint / 3 + grain, int(130 - 70 * v) + grain, 40 + grain};
  // Measured in heights rather than widths, so that the sun is round in a picture of any shape.
  // Its radius is the root of 0.007, about 0.084 of the height.
  const double from_sun_x = (u - 0.2 - tint * 0.006) * width / height;
  if (from_sun_x * from_sun_x + (v - 0.28) * (v - 0.28) < 0.007) return {250, 225, 130};
  return {int(50 + tint + 120 * v) + grain, int(120 + 110 * v) + grain, 235 - tint + grain};
}

std::string make_jpeg(const Scene& scene) {
  jpeg_error_mgr errors;
  jpeg_compress_struct encoder = {.err = jpeg_std_error(&errors)};
  jpeg_create_compress(&encoder);
  unsigned char* output = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the buffer and may replace it as it grows, so the pointer and the size hold
  // the whole file only after jpeg_finish_compress.
  jpeg_mem_dest(&encoder, &output, &size);
  encoder.image_width = scene.width;
  encoder.image_height = scene.height;
  encoder.input_components = 3;
  encoder.in_color_space = JCS_RGB;
  // Needs in_color_space to be set already, as the defaults are chosen from it.
  jpeg_set_defaults(&encoder);
  jpeg_start_compress(&encoder, TRUE);
  std::vector<JSAMPLE> samples(scene.width * 3);
  for (int y = 0; y < scene.height; ++y) {
    JSAMPROW row = samples.data();
    for (int x = 0; x < scene.width; ++x) {
      const Rgb colour = scene.colour_at(x, y);
      row[x * 3] = colour.red;
      row[x * 3 + 1] = colour.green;
      row[x * 3 + 2] = colour.blue;
    }
    jpeg_write_scanlines(&encoder, &row, 1);
  }
  jpeg_finish_compress(&encoder);
  jpeg_destroy_compress(&encoder);
  std::string jpeg(output, output + size);
  // jpeg_destroy_compress leaves the memory destination's buffer to the caller.
  std::free(output);
  return jpeg;
}

std::string make_heif(const Scene& scene, const HeifFormat& format) {
  static std::once_flag once;
  // If heif_init fails, the exception leaves the flag unset and the next call tries again.
  std::call_once(once, [] { check(heif_init(nullptr)); });

  heif_image* created = nullptr;
  check(heif_image_create(scene.width, scene.height, heif_colorspace_YCbCr,
                          format.chroma == "420" ? heif_chroma_420 : heif_chroma_422, &created));
  const Owned<heif_image, heif_image_release> image(created);
  draw_planes(image.get(), scene, format);

  const Owned<heif_color_profile_nclx, heif_nclx_color_profile_free> colour(
      heif_nclx_color_profile_alloc());
  // Primaries and transfer stay the same for every format; only the matrix and the range vary, and
  // they must be those that draw_planes has used.
  colour->color_primaries = heif_color_primaries_ITU_R_BT_709_5;
  colour->transfer_characteristics = heif_transfer_characteristic_IEC_61966_2_1;
  colour->matrix_coefficients = heif_matrix_coefficients(format.matrix);
  colour->full_range_flag = format.full_range;
  check(heif_image_set_nclx_color_profile(image.get(), colour.get()));

  const Owned<heif_encoding_options, heif_encoding_options_free> options(
      heif_encoding_options_alloc());
  options->output_nclx_profile = colour.get();
  options->macOS_compatibility_workaround_no_nclx_profile = false;
  constexpr heif_orientation kOrientations[] = {
      heif_orientation_normal, heif_orientation_rotate_90_cw, heif_orientation_rotate_180,
      heif_orientation_rotate_270_cw};
  // The index is the number of quarter turns, 270 / 90 = 3, so `rotate` must be 0, 90, 180 or 270.
  options->image_orientation = kOrientations[format.rotate / 90];

  const Owned<heif_context, heif_context_free> context(heif_context_alloc());
  heif_encoder* found = nullptr;
  check(heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &found));
  const Owned<heif_encoder, heif_encoder_release> encoder(found);
  check(heif_encoder_set_parameter_string(found, "preset", "ultrafast"));
  check(heif_encoder_set_parameter_string(found, "chroma", format.chroma.c_str()));

  heif_image_handle* encoded = nullptr;
  check(heif_context_encode_image(context.get(), image.get(), found, options.get(), &encoded));
  const Owned<heif_image_handle, heif_image_handle_release> primary(encoded);
  // Encoded after the main image, which makes it the last one in the file, where last_hevc_image
  // looks. `encoded` can be reused because `primary` already owns the first handle.
  if (format.with_thumbnail) {
    check(heif_context_encode_thumbnail(context.get(), image.get(), primary.get(), found,
                                        options.get(), kThumbnailWidth, &encoded));
    heif_image_handle_release(encoded);
  }

  std::string file;
  heif_writer writer = {1, [](heif_context*, const void* data, size_t size, void* out) {
                          static_cast<std::string*>(out)->append(static_cast<const char*>(data),
                                                                 size);
                          return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
                        }};
  check(heif_context_write(context.get(), &writer, &file));
  return file;
}

// libheif stores the images in order, each as one NAL unit with its length before it.
HevcImage last_hevc_image(std::string_view heif) {
  // Expects the image data to be the last box of the file, with the hvcC boxes somewhere before
  // it. The name of a box follows its four-byte size, hence the step back by 4.
  const std::size_t mdat = heif.find("mdat");
  const std::size_t hvcc = heif.rfind("hvcC", mdat) - 4;
  // Walks from length to length until a unit ends at the end of the file. With units of 100 and 40
  // bytes from position p, the file ends at p + 148: the first ends at p + 104, so the walk goes
  // on, and the second ends the file. The result keeps its length prefix.
  std::size_t unit = mdat + 4;
  while (unit + 4 + be32_at(heif, unit) < heif.size()) unit += 4 + be32_at(heif, unit);
  return {std::string(heif.substr(hvcc, be32_at(heif, hvcc))), std::string(heif.substr(unit))};
}

Rgb Bitmap::colour_at(int x, int y) const {
  const auto at = [&](int component) {
    // Through std::uint8_t, since a signed char would turn 200 into -56. at() throws past the end
    // of the data, but an x beyond the width reads from the next row.
    return std::uint8_t(rgb.at((y * width + x) * 3 + component));
  };
  return {at(0), at(1), at(2)};
}

Bitmap decode_jpeg(std::string_view jpeg) {
  jpeg_error_mgr errors;
  jpeg_decompress_struct decoder = {.err = jpeg_std_error(&errors)};
  jpeg_create_decompress(&decoder);
  jpeg_mem_src(&decoder, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
  jpeg_read_header(&decoder, TRUE);
  // Has to stand between the header, which sets a default, and the start of decompression, which
  // fixes the output size read below.
  decoder.out_color_space = JCS_RGB;
  jpeg_start_decompress(&decoder);
  Bitmap bitmap{int(decoder.output_width), int(decoder.output_height)};
  bitmap.rgb.resize(bitmap.width * bitmap.height * 3);
  for (int y = 0; y < bitmap.height; ++y) {
    auto* row = reinterpret_cast<JSAMPROW>(&bitmap.rgb[y * bitmap.width * 3]);
    jpeg_read_scanlines(&decoder, &row, 1);
  }
  jpeg_destroy_decompress(&decoder);
  return bitmap;
}

}  // namespace orvi::camsim
