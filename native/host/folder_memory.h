// Where the folder dialog opens. It opens in the folder chosen last, which is kept in a file so
// that the next run opens there too; the first time, or once that folder is gone, in the first of
// the fallback folders that exists (the user's pictures folder, then the home folder). A dialog
// that opens nowhere in particular shows its recent files, where a folder cannot be chosen.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace orvi::host {

class FolderMemory {
 public:
  // Without a file, the folder chosen last is kept only while the program runs.
  FolderMemory(std::optional<std::filesystem::path> file,
               std::vector<std::filesystem::path> fallbacks);

  // Empty when none of the folders exists.
  std::optional<std::filesystem::path> start_folder() const;

  // A failure to keep it in the file is logged; the program still opens there while it runs.
  void remember(const std::filesystem::path& folder);

 private:
  std::optional<std::filesystem::path> file_;
  std::vector<std::filesystem::path> fallbacks_;
  std::optional<std::filesystem::path> chosen_;
};

// The user's pictures folder, when the desktop names one, and the home folder.
std::vector<std::filesystem::path> default_start_folders();

}  // namespace orvi::host
