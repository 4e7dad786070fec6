/*
 * Builds the card's files: encoded pictures in their format's structure, with a bulk of filler
 * that is only looked up when it is read. The functions for each format make a picture, wrap it
 * and pad it to the size asked for. load_card() picks a preset, which gives such files names and
 * dates, or walks a folder on disk. Copies of a Content share its head, so thousands of files can
 * use one picture, and read() finds the bytes at an offset in the head, the shared filler block or
 * the file on disk.
 */
#include "camsim/card.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <random>

#include "base/text.h"
#include "camsim/pictures.h"

namespace orvi::camsim {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMegabyte = 1024 * 1024;

// Built once, on first use, from a generator with its default seed, so the bytes are the same in
// every run.
const std::string& filler() {
  static const std::string block = [] {
    std::string bytes(1'000'003, '\0');  // a prime
    std::ranges::generate(bytes, std::mt19937());
    return bytes;
  }();
  return block;
}

// The simulator has its own box writer, so that tests do not check the program's against itself.
std::string be(std::uint64_t value, int size) {
  // Highest byte first: be(0x0112, 2) gives the bytes 01 12.
  std::string bytes;
  while (size-- > 0) bytes += char(value >> size * 8);
  return bytes;
}

// The size counts the 8 bytes of size and type too, so 10 bytes of content give 18.
std::string box(std::string_view type, const std::string& content) {
  return concat(be(8 + content.size(), 4), type, content);
}

// Ends the file with a box that the filler fills.
Content padded_with_box(std::string head, std::string_view type, std::uint64_t size,
                        unsigned seed) {
  // The box's own header takes 16 bytes: a 4-byte size of 1, which says that a 64-bit size
  // follows, then the type and that size. With less room than this the head stays unpadded.
  if (size < head.size() + 16) return Content(std::move(head));
  // For a head of 100 bytes and a size of 1000 the box says 900: its 16 header bytes and 884 of
  // filler.
  head += concat(be(1, 4), type, be(size - head.size(), 8));
  return Content(std::move(head), size, seed);
}

// A camera held turned writes into the JPEG itself how to turn the picture upright: an Exif
// segment right after the start of image, as cameras put it.
Content turned_jpeg(const Content& jpeg, int rotate) {
  constexpr int kOrientations[] = {1, 6, 3, 8};
  if (rotate == 0 || jpeg.size() == 0) return jpeg;
  const std::string tiff = concat("MM", be(42, 2), be(8, 4), be(1, 2), be(0x0112, 2), be(3, 2),
                                  be(1, 4), be(kOrientations[rotate / 90 % 4], 2), be(0, 6));
  const std::string exif = concat("Exif", std::string(2, '\0'), tiff);
  std::string head(jpeg.head());
  // Offset 2 is just past the start-of-image marker. The length counts its own two bytes but not
  // the segment's marker, so 32 bytes of Exif give 34. A file with enough filler keeps its size,
  // as the filler gives up the 36 bytes added.
  head.insert(2, concat("\xFF\xE1", be(exif.size() + 2, 2), exif));
  return jpeg.with_head(std::move(head));
}

File turned(File file, int rotate) {
  file.content = turned_jpeg(file.content, rotate);
  file.display = turned_jpeg(file.display, rotate);
  file.rotate = rotate;
  return file;
}

File photo(std::string name, unsigned seed, int rotate) {
  return {
      .name = std::move(name), .display = Content(make_jpeg({960, 640, seed})), .rotate = rotate};
}

// Adding 10000 and dropping the first digit pads to four: 7 becomes 10007 and then "0007". Numbers
// must stay below 10000.
std::string numbered(std::string_view prefix, int number, std::string_view extension) {
  return concat(prefix, concat(10000 + number).substr(1), ".", extension);
}

Card demo_card() {
  // Encoding takes time, so the card's files share a few pictures.
  std::vector<File> jpegs, hifs, raws;
  for (unsigned seed = 0; seed < 11; ++seed) {
    jpegs.push_back(jpeg_file("", seed, 3 * kMegabyte + seed * 211'111));
  }
  for (unsigned seed = 0; seed < 2; ++seed) {
    hifs.push_back(hif_file("", seed + 20, 5 * kMegabyte));
    raws.push_back(cr3_file("", seed + 30, 24 * kMegabyte));
  }

  // Thirty shots a day, seven minutes apart, and now and then one taken with the camera turned.
  // Photos and videos take their numbers from one counter and share the name's prefix, so that the
  // card's files in name order are in shooting order and a day reads as one run.
  Card card;
  for (int number = 1; number <= 300; ++number) {
    const auto add = [&](File file, std::string_view prefix, std::string_view extension) {
      file.name = numbered(prefix, number, extension);
      file.folder = concat(100 + (number - 1) / 130, "CANON");
      // Shot 29 comes 12,180 seconds into its day and shot 30 opens the next, so time never runs
      // backwards as the numbers rise.
      file.modified += number / 30 * 86'400 + number % 30 * 420;
      file.is_protected = number % 97 == 0;
      if (extension == "JPG") {
        file = turned(std::move(file), number % 23 == 0 ? 90 : number % 31 == 0 ? 270 : 0);
      }
      card.push_back(std::move(file));
    };
    if (number % 25 == 0) {
      add(mp4_file("", number, (40 + number) * kMegabyte), "IMG_", "MP4");
    } else if (number % 7 == 0) {
      add(hifs[number % hifs.size()], "IMG_", "HIF");
    } else {
      if (number % 5 == 0) add(raws[number % raws.size()], "IMG_", "CR3");
      add(jpegs[number % jpegs.size()], "IMG_", "JPG");
    }
  }
  return card;
}

// A folder as full as a camera makes it: 5,000 shots, each kept as RAW and JPEG, 250 a day.
Card large_card() {
  const File jpeg = jpeg_file("", 1, 6 * kMegabyte), raw = cr3_file("", 2, 24 * kMegabyte);
  Card card;
  for (int number = 1; number <= 5000; ++number) {
    for (const File* kind : {&raw, &jpeg}) {
      File file = *kind;
      file.name = numbered("IMG_", number, kind == &raw ? "CR3" : "JPG");
      file.modified += number / 250 * 86'400 + number % 250 * 60;
      card.push_back(std::move(file));
    }
  }
  return card;
}

Card card_from_folder(const fs::path& root) {
  // Lends its pictures as thumbnail and display to files that are not .jpg; a .jpg serves itself
  // as both.
  const File stand_in = jpeg_file("", 0);
  Card card;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat status;
    if (!entry.is_regular_file() || ::stat(entry.path().c_str(), &status) != 0) continue;
    File file = stand_in;
    file.name = entry.path().filename();
    file.content = Content::of_file(entry.path());
    file.modified = status.st_mtime;
    // Files right in the root keep the default folder. Deeper ones take just their parent's name,
    // so a/b/x.jpg lands in "b".
    if (!fs::equivalent(entry.path().parent_path(), root)) {
      file.folder = entry.path().parent_path().filename();
    }
    if (ascii_lower(file.name).ends_with(".jpg")) file.thumbnail = file.display = file.content;
    card.push_back(std::move(file));
  }
  std::ranges::sort(card, {}, [](const File& file) { return std::tie(file.folder, file.name); });
  return card;
}

}  // namespace

// A size below the head's is raised to it, so 0 means no filler. head_ must stay declared before
// size_, which reads it here.
Content::Content(std::string head, std::uint64_t size, unsigned seed)
    : head_(std::make_shared<std::string>(std::move(head))),
      size_(std::max<std::uint64_t>(size, head_->size())),
      seed_(seed) {}

Content Content::with_head(std::string head) const {
  Content content = *this;
  // Points to a new string instead of changing the shared one, which other copies may still use.
  content.head_ = std::make_shared<std::string>(std::move(head));
  content.size_ = std::max<std::uint64_t>(size_, content.head_->size());
  return content;
}

Content Content::of_file(const fs::path& path) {
  Content content("", fs::file_size(path));
  content.source_ = path;
  return content;
}

std::string_view Content::read(std::uint64_t offset, std::size_t most, std::string& scratch) const {
  // The offset must lie below size_: at size_ nothing is left to read, and beyond it the
  // subtraction wraps round.
  most = std::min<std::uint64_t>(most, size_ - offset);
  if (!source_.empty()) {
    scratch.resize(most);
    std::ifstream(source_, std::ios::binary).seekg(offset).read(scratch.data(), most);
    return scratch;
  }
  // A read stops at the end of the head, and below at the end of the filler block, so callers have
  // to loop: with a head of 100 bytes, offset 40 yields at most 60.
  if (offset < head_->size()) return std::string_view(*head_).substr(offset, most);
  // The position counts from the start of the file, not of the filler, so with_head leaves the
  // bytes behind the head as they were.
  return std::string_view(filler()).substr((offset + seed_ * 7919ull) % filler().size(), most);
}

std::string Content::all() const {
  std::string bytes, scratch;
  while (bytes.size() < size_) bytes += read(bytes.size(), kMegabyte, scratch);
  return bytes;
}

File plain_file(std::string name, std::uint64_t size) {
  const unsigned seed = std::hash<std::string>()(name);
  return {std::move(name), Content("", size, seed)};
}

File jpeg_file(std::string name, unsigned seed, std::uint64_t size, int rotate) {
  File file = photo(std::move(name), seed, rotate);
  // The filler follows the JPEG's end-of-image marker, where decoders stop reading.
  file.content = Content(make_jpeg({1200, 800, seed}), size, seed);
  file.thumbnail = Content(make_jpeg({160, 120, seed}));
  return turned(std::move(file), rotate);
}

File hif_file(std::string name, unsigned seed, std::uint64_t size, int rotate) {
  File file = photo(std::move(name), seed, rotate);
  const std::string heif = make_heif({960, 640, seed}, {.rotate = rotate, .with_thumbnail = true});
  file.content = padded_with_box(heif, "free", size, seed);
  file.thumbnail = Content(last_hevc_image(heif).data);
  return file;
}

// rotate must be 0, 90, 180 or 270, since it picks one of the four orientations below.
File cr3_file(std::string name, unsigned seed, std::uint64_t size, int rotate) {
  constexpr int kWidth = 320, kHeight = 214;
  constexpr int kOrientations[] = {1, 6, 3, 8};
  // The picture is encoded as HEIF first; its HEVC data and configuration box are then wrapped
  // anew in the THMB box.
  const HevcImage image = last_hevc_image(make_heif({kWidth, kHeight, seed}, {.matrix = 6}));
  const std::string tiff = concat("MM", be(42, 2), be(8, 4), be(1, 2), be(0x0112, 2), be(3, 2),
                                  be(1, 4), be(kOrientations[rotate / 90], 2), be(0, 6));
  const std::string thumbnail = concat(be(1 << 24, 4), be(2, 2), be(kWidth, 2), be(kHeight, 2),
                                       be(0, 6), image.hvcc_box, box("IMGD", image.data));
  const std::string head = box("ftyp", concat("crx ", be(1, 4), "crx isom")) +
                           box("moov", box("CMT1", tiff) + box("THMB", thumbnail));
  File file = photo(std::move(name), seed, rotate);
  file.content = padded_with_box(head, "mdat", size, seed);
  file.thumbnail = Content(image.data);
  return file;
}

// The playtime counts 4 MB a second, rounded down, plus 1, so that it is never 0: 65 MB gives 17.
File mp4_file(std::string name, unsigned seed, std::uint64_t size) {
  const std::string head = box("ftyp", concat("mp42", be(1, 4), "mp42isom"));
  return {.name = std::move(name),
          .content = padded_with_box(head, "mdat", size, seed),
          .thumbnail = Content(make_jpeg({160, 90, seed})),
          .playtime = 1 + size / (4 * kMegabyte)};
}

Card load_card(const std::string& preset_or_folder) {
  if (preset_or_folder == "demo") return demo_card();
  if (preset_or_folder == "large") return large_card();
  // Any other word is taken for a folder, so a misspelt preset ends in the directory iterator's
  // exception if no such folder exists.
  if (preset_or_folder != "tiny") return card_from_folder(preset_or_folder);
  Card card;
  for (int number : {1, 2, 3}) card.push_back(jpeg_file(numbered("IMG_", number, "JPG"), number));
  return card;
}

}  // namespace orvi::camsim
