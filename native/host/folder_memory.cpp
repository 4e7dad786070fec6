/*
 * Finds a folder to open a dialog in by trying candidates in turn, and keeps the last choice on
 * disk. Candidates are tested, and the file is read, at each call of start_folder, so a folder
 * that has vanished is passed over and one that returns is used again. remember stores a folder
 * without testing it.
 */
#include "host/folder_memory.h"

#include <glib.h>

#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "log/log.h"

namespace orvi::host {
namespace {

namespace fs = std::filesystem;

bool is_folder(const fs::path& path) {
  std::error_code ignored;
  // A relative path would depend on the working directory. With the error code, a path that cannot
  // be examined counts as no folder instead of throwing.
  return path.is_absolute() && fs::is_directory(path, ignored);
}

std::optional<fs::path> read_kept(const std::optional<fs::path>& file) {
  if (!file) return std::nullopt;
  std::ifstream in(*file, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), {}};
  // A file that cannot be opened also yields empty text, so a first run needs no case of its own.
  if (text.empty()) return std::nullopt;
  return fs::path(text);
}

// Beside the file, then renamed over it: a run that ends midway leaves the old name or the new.
bool keep(const fs::path& file, const fs::path& folder) {
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  const fs::path written = fs::path(file).concat(".new");
  {
    std::ofstream out(written, std::ios::binary | std::ios::trunc);
    out << folder.native();
    // Closing flushes, so a full disk shows in the test below, before the old file is replaced. A
    // parent folder that could not be created shows there too.
    out.close();
    if (!out) return false;
  }
  fs::rename(written, file, error);
  return !error;
}

}  // namespace

FolderMemory::FolderMemory(std::optional<fs::path> file, std::vector<fs::path> fallbacks)
    : file_(std::move(file)), fallbacks_(std::move(fallbacks)) {}

std::optional<fs::path> FolderMemory::start_folder() const {
  if (chosen_ && is_folder(*chosen_)) return chosen_;
  if (const auto kept = read_kept(file_); kept && is_folder(*kept)) return kept;
  for (const fs::path& fallback : fallbacks_) {
    if (is_folder(fallback)) return fallback;
  }
  return std::nullopt;
}

void FolderMemory::remember(const fs::path& folder) {
  // Set before the file is tried, so a failed write costs only the next run its memory.
  chosen_ = folder;
  if (file_ && !keep(*file_, folder)) {
    logging::warn(logging::kApplication, "记不住上次选的导出目录");
  }
}

std::vector<fs::path> default_start_folders() {
  std::vector<fs::path> folders;
  // GLib returns null when no such folder is configured.
  if (const char* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES)) {
    folders.emplace_back(pictures);
  }
  folders.emplace_back(g_get_home_dir());
  return folders;
}

}  // namespace orvi::host
