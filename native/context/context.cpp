/*
 * Assembles the context that describes the application to the shell: its names, main window,
 * granted operations, page files and icon. Page files stay compressed until EmbeddedAssets::find
 * is asked for one. The icon is decoded while generate_context runs, so a broken icon means that
 * no context is returned at all.
 */
#include "context/context.h"

#include <brotli/decode.h>
#include <png.h>

#include <algorithm>

#include "base/text.h"
#include "context/embedded_files.h"
#include "log/crash.h"

namespace orvi::context {
namespace {

// Decompresses at each request and keeps nothing: the page asks for a file once per load.
class EmbeddedAssets : public shell::Assets {
  std::optional<std::string> find(std::string_view key) const override {
    // Keys must match exactly, including the leading slash, as in "/index.html".
    const auto asset = std::ranges::find(kEmbeddedAssets, key, &EmbeddedAsset::key);
    if (asset == kEmbeddedAssets.end()) return std::nullopt;
    std::string bytes(asset->size, '\0');
    std::size_t size = bytes.size();
    // `size` goes in as the capacity of the buffer and comes back as the number of bytes written.
    // Data that needs more room than the recorded size makes the call fail, and the file is then
    // reported as absent.
    const auto result = BrotliDecoderDecompress(
        asset->compressed.size(), reinterpret_cast<const std::uint8_t*>(asset->compressed.data()),
        &size, reinterpret_cast<std::uint8_t*>(bytes.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
    return bytes;
  }

  std::vector<std::string> keys() const override {
    std::vector<std::string> keys;
    for (const EmbeddedAsset& asset : kEmbeddedAssets) keys.emplace_back(asset.key);
    return keys;
  }

  std::vector<std::string> script_digests() const override {
    std::vector<std::string> digests;
    for (const EmbeddedAsset& asset : kEmbeddedAssets) {
      if (!asset.script_digest.empty()) digests.emplace_back(asset.script_digest);
    }
    return digests;
  }
};

// The window operations go together with `.decorated = false` in generate_context: without a
// system title bar, the page has to offer closing, minimizing, maximizing and dragging itself.
std::set<std::string> granted_operations() {
  return {// Reading and listening.
          "app.name", "app.version", "app.identifier", "event.listen", "event.unlisten",
          "window.innerPosition", "window.outerPosition", "window.innerSize", "window.outerSize",
          "window.scaleFactor", "window.title", "window.isDecorated", "window.isFocused",
          "window.isFullscreen", "window.isMaximized", "window.isMinimized", "window.isResizable",
          "window.isMaximizable", "window.isMinimizable", "window.isClosable", "window.isVisible",
          // What the page's own title area needs.
          "window.close", "window.minimize", "window.startDragging", "window.toggleMaximize",
          // Choosing the export folder.
          "dialog.open"};
}

std::optional<std::string> development_origin() {
  // An origin has no path, hence the trimmed slash. An empty ORVI_DEV_SERVER means that there is
  // no development server.
  const std::string origin(trim_end(ORVI_DEV_SERVER, '/'));
  if (origin.empty()) return std::nullopt;
  return origin;
}

}  // namespace

shell::ApplicationContext generate_context() {
  return {
      .product_name = "OrviExport",
      .version = ORVI_VERSION,
      .identifier = kIdentifier,
      .package_name = "orvi-app",
      .description = "The desktop shell of OrviExport",
      .window = {.label = "main",
                 .page = "index.html",
                 .title = "OrviExport",
                 .width = 600,
                 .height = 720,
                 .min_width = 360,
                 .min_height = 600,
                 .resizable = true,
                 .decorated = false},
      .granted_operations = granted_operations(),
      .assets = std::make_shared<EmbeddedAssets>(),
      .development_origin = development_origin(),
      .window_icon = load_window_icon(kWindowIconPng),
  };
}

shell::Icon load_window_icon(std::string_view png) {
  png_image image = {.version = PNG_IMAGE_VERSION};
  if (png_image_begin_read_from_memory(&image, png.data(), png.size())) {
    // The format must be set before PNG_IMAGE_SIZE, which depends on it: 32 by 32 pixels in RGBA
    // take 4096 bytes. The width and height were filled in by the call above.
    image.format = PNG_FORMAT_RGBA;
    std::string rgba(PNG_IMAGE_SIZE(image), '\0');
    // A row stride of 0 means rows without padding. libpng releases its read state in this call,
    // whether it succeeds or not, and also when the first call fails, so no png_image_free is
    // needed.
    if (png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
      return {int(image.width), int(image.height), std::move(rgba)};
    }
  }
  throw logging::Panic(
      concat("failed to load the default window icon from the application icon resource: ",
             image.message));
}

}  // namespace orvi::context
