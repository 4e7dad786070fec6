#include "camsim/card.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string_view>

namespace orvi::camsim {
namespace {

// Listed newest name first, as the page lists a folder, each folder's files were taken newest
// first, videos among photos; otherwise a day of the demo card shows as two runs.
TEST(DemoCard, NameOrderIsShootingOrderAcrossPhotosAndVideos) {
  std::map<std::string, std::vector<const File*>> folders;
  const Card card = load_card("demo");
  for (const File& file : card) folders[file.folder].push_back(&file);

  int videos = 0;
  for (auto& [folder, files] : folders) {
    std::ranges::sort(files, std::greater{}, &File::name);
    for (std::size_t at = 1; at < files.size(); ++at) {
      EXPECT_GE(files[at - 1]->modified, files[at]->modified)
          << folder << ": " << files[at - 1]->name << " before " << files[at]->name;
    }
    videos += std::ranges::count_if(
        files, [](const File* file) { return std::string_view(file->name).ends_with(".MP4"); });
  }
  EXPECT_GT(videos, 0);
}

}  // namespace
}  // namespace orvi::camsim
