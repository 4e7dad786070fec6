/*
 * Decodes a HEIF picture to RGB with libheif and compresses it row by row with libjpeg into a
 * growing string. Both the coded and the stated pixel counts are checked before decoding, since
 * each governs different allocations. Failures arrive in three forms, as libheif error codes, C++
 * exceptions and libjpeg jumps, and all of these end as an absent result.
 */
#include "session/heif/heif_to_jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>
#include <libheif/heif.h>

#include "base/owned.h"
#include "session/heif/coded_size.h"

namespace orvi::heif {
namespace {

constexpr std::uint64_t kMostPixels = 128'000'000;
// Limits a single side; two sides of this length would still make over 268 million pixels, so the
// pixel limit is needed as well.
constexpr int kLongestSide = 16384;
constexpr int kQuality = 90;

using Image = Owned<heif_image, heif_image_release>;

bool failed(const heif_error& error) {
  return error.code != heif_error_Ok;
}

Image decode_primary_image(std::string_view bytes) {
  // Initialised once, even when several threads arrive together, and a failure is kept for the
  // life of the process.
  static const bool is_ready = !failed(heif_init(nullptr));
  if (!is_ready) return nullptr;
  // The decoder allocates by the coded sizes, a grid's canvas by its stated one (checked below).
  const auto coded = coded_pixels(bytes);
  if (!coded || *coded > kMostPixels) return nullptr;

  // Reads from `bytes` without copying them, so they have to outlive the context. Declared before
  // the handle, it is also released after it.
  const Owned<heif_context, heif_context_free> context(heif_context_alloc());
  // This limit also holds for the tiles and the canvas of a grid.
  heif_context_set_maximum_image_size_limit(context.get(), kLongestSide);
  heif_image_handle* primary = nullptr;
  if (failed(heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(),
                                                        nullptr)) ||
      failed(heif_context_get_primary_image_handle(context.get(), &primary))) {
    return nullptr;
  }
  const Owned<heif_image_handle, heif_image_handle_release> handle(primary);
  // A negative side becomes 0 instead of a huge unsigned number, and the product is taken in 64
  // bits.
  const auto stated = [primary](int (*side)(const heif_image_handle*)) {
    return static_cast<std::uint64_t>(std::max(0, side(primary)));
  };
  if (stated(heif_image_handle_get_ispe_width) * stated(heif_image_handle_get_ispe_height) >
      kMostPixels) {
    return nullptr;
  }

  heif_image* image = nullptr;
  // The error code is not examined: the pointer starts out null, and the caller treats a null
  // image as failure.
  heif_decode_image(primary, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr);
  return Image(image);
}

// libjpeg reports a failure by a call that must not return, so everything that needs destroying
// lives in this object, outside the function that the jump comes back to.
class JpegEncoder {
 public:
  JpegEncoder() {
    // jpeg_std_error fills in every handler, so the replacements below have to come after it.
    encoder_.err = jpeg_std_error(&errors_);
    encoder_.client_data = this;
    errors_.output_message = [](j_common_ptr) {};
    errors_.error_exit = [](j_common_ptr encoder) {
      std::longjmp(static_cast<JpegEncoder*>(encoder->client_data)->on_failure_, 1);
    };
    destination_.init_destination = [](j_compress_ptr encoder) { grow(encoder); };
    destination_.empty_output_buffer = grow;
    destination_.term_destination = [](j_compress_ptr) {};
  }
  // Also runs when encode() left before jpeg_create_compress; the zeroed struct then gives it
  // nothing to free.
  ~JpegEncoder() { jpeg_destroy_compress(&encoder_); }

  std::optional<std::string> encode(const heif_image& image) {
    // Has to precede the libjpeg calls that may fail, because error_exit jumps back here.
    if (setjmp(on_failure_)) return std::nullopt;
    int stride = 0;
    const auto* pixels = heif_image_get_plane_readonly(&image, heif_channel_interleaved, &stride);
    if (!pixels) return std::nullopt;

    jpeg_create_compress(&encoder_);
    // jpeg_create_compress clears the struct except for err and client_data, so the destination
    // can only be set after it.
    encoder_.dest = &destination_;
    encoder_.image_width = heif_image_get_width(&image, heif_channel_interleaved);
    encoder_.image_height = heif_image_get_height(&image, heif_channel_interleaved);
    encoder_.input_components = 3;
    encoder_.in_color_space = JCS_RGB;
    jpeg_set_defaults(&encoder_);
    jpeg_set_quality(&encoder_, kQuality, TRUE);
    jpeg_start_compress(&encoder_, TRUE);
    while (encoder_.next_scanline < encoder_.image_height) {
      // Rows lie `stride` bytes apart, which may be more than three times the width. libjpeg only
      // reads the row, though its type is not const.
      auto* row = const_cast<JSAMPROW>(pixels + std::size_t{encoder_.next_scanline} * stride);
      jpeg_write_scanlines(&encoder_, &row, 1);
    }
    jpeg_finish_compress(&encoder_);
    // Finishing still writes bytes, so the unused tail can be cut off only now.
    output_.resize(output_.size() - destination_.free_in_buffer);
    return std::move(output_);
  }

 private:
  // Serves both as the start and as the refill of the buffer. libjpeg asks for more only when the
  // buffer is full, so the whole string counts as used; its size goes 0, 16384, 49152, 114688.
  static boolean grow(j_compress_ptr encoder) {
    std::string& output = static_cast<JpegEncoder*>(encoder->client_data)->output_;
    const std::size_t used = output.size();
    output.resize(used * 2 + 16 * 1024);
    encoder->dest->next_output_byte = reinterpret_cast<JOCTET*>(output.data() + used);
    encoder->dest->free_in_buffer = output.size() - used;
    return TRUE;
  }

  jpeg_compress_struct encoder_ = {};
  jpeg_error_mgr errors_ = {};
  jpeg_destination_mgr destination_ = {};
  std::jmp_buf on_failure_;
  std::string output_;
};

}  // namespace

std::optional<std::string> heif_to_jpeg(std::string_view bytes, std::string_view content_type) {
  if (content_type != kHeifType) return std::nullopt;
  try {
    const Image image = decode_primary_image(bytes);
    return image ? JpegEncoder().encode(*image) : std::nullopt;
  } catch (const std::exception&) {
    // libheif is C++ inside and lets a failed allocation through.
    return std::nullopt;
  }
}

}  // namespace orvi::heif
