// The files on the simulated camera's cards.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvi::camsim {

// Bytes that are never held whole: a head, then filler up to the size; or a file on disk.
class Content {
 public:
  Content() = default;
  // The filler differs with the seed and does not repeat at any power of two.
  explicit Content(std::string head, std::uint64_t size = 0, unsigned seed = 0);
  static Content of_file(const std::filesystem::path& path);

  std::uint64_t size() const { return size_; }
  // The same size and filler behind another head.
  Content with_head(std::string head) const;
  std::string_view head() const { return *head_; }

  // At least one and at most `most` bytes; they may lie in `scratch`.
  std::string_view read(std::uint64_t offset, std::size_t most, std::string& scratch) const;
  std::string all() const;

 private:
  std::shared_ptr<const std::string> head_ = std::make_shared<std::string>();
  std::uint64_t size_ = 0;
  unsigned seed_ = 0;
  std::filesystem::path source_;
};

struct File {
  std::string name;
  Content content;
  Content thumbnail;  // the camera answers 400 for an empty one, and likewise for `display`
  Content display;
  std::string folder = "100CANON";
  std::string storage = "sd";
  std::time_t modified = 1'767'600'000;
  int rotate = 0;
  std::optional<int> playtime;
  bool is_protected = false;
};

// No picture, only bytes that differ with the name.
File plain_file(std::string name, std::uint64_t size);

// Files as a camera writes them. Each is padded up to `size` in a way that its format allows.
File jpeg_file(std::string name, unsigned seed, std::uint64_t size = 0, int rotate = 0);
File hif_file(std::string name, unsigned seed, std::uint64_t size = 0, int rotate = 0);
File cr3_file(std::string name, unsigned seed, std::uint64_t size = 0, int rotate = 0);
File mp4_file(std::string name, unsigned seed, std::uint64_t size);

using Card = std::vector<File>;

// "demo": a few hundred files of all kinds over several days and folders.
// "tiny": three small JPEG files.
// "large": 10,000 files in one folder, RAW and JPEG of 5,000 shots over 21 days.
// Anything else is a folder on disk. Its files are served but never changed: a delete only hides.
Card load_card(const std::string& preset_or_folder);

}  // namespace orvi::camsim
