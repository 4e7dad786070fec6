// The files compiled into the program; embed.mjs writes their definitions at build time.
#pragma once

#include <span>
#include <string_view>

namespace orvi::context {

struct EmbeddedAsset {
  std::string_view key;
  std::size_t size;                // when decompressed
  std::string_view script_digest;  // empty for anything but a script
  std::string_view compressed;     // with Brotli
};

extern const std::span<const EmbeddedAsset> kEmbeddedAssets;
extern const std::string_view kWindowIconPng;

}  // namespace orvi::context
