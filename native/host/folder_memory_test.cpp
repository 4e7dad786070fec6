/*
 * Checks which folder a FolderMemory offers as the disk changes under it. One test walks through
 * the states of the kept folder and the fallbacks; the other makes the file impossible to write.
 * New objects on the same file stand for later runs of the program.
 */
#include "host/folder_memory.h"

#include <fstream>

#include "testing/test_support.h"

namespace orvi::host {
namespace {

namespace fs = std::filesystem;

TEST(FolderMemory, StartsInTheFolderKeptFromTheLastRunWhileItIsAFolder) {
  const TempFolder temp;
  const fs::path kept = temp.path() / "kept", pictures = temp.path() / "Pictures",
                 home = temp.path() / "home", file = temp.path() / "data" / "last";
  fs::create_directories(home);
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::optional<fs::path> start;
  };
  // The cases build on each other and must keep their order: each changes what the earlier ones
  // left on the disk.
  const std::vector<Case> cases = {
      {"nothing kept, no pictures folder", [] {}, home},
      {"nothing kept", [&] { fs::create_directories(pictures); }, pictures},
      {"a folder kept", [&] { FolderMemory(file, {}).remember(kept), fs::create_directory(kept); },
       kept},
      {"the kept folder gone", [&] { fs::remove(kept); }, pictures},
      {"a file where the kept folder was", [&] { std::ofstream(kept) << "x"; }, pictures},
      {"a name that is not a path", [&] { std::ofstream(file) << "relative"; }, pictures},
      {"no fallback either", [&] { fs::remove(pictures), fs::remove(home); }, std::nullopt},
  };
  for (const Case& c : cases) {
    c.arrange();
    // A new object has no choice of its own, so the kept folder can come only from the file.
    EXPECT_EQ(FolderMemory(file, {pictures, home}).start_folder(), c.start) << c.name;
  }
}

TEST(FolderMemory, AChoiceThatCannotBeKeptIsLoggedAndStillHoldsForTheRun) {
  const TempFolder temp;
  const fs::path chosen = temp.path() / "photos";
  fs::create_directory(chosen);
  // With a plain file named "data", no folder can be created there and the write fails.
  std::ofstream(temp.path() / "data") << "a file where the data folder should be";
  const CapturedLog log;
  FolderMemory folders(temp.path() / "data" / "last", {temp.path()});
  folders.remember(chosen);
  EXPECT_EQ(folders.start_folder(), chosen);
  EXPECT_THAT(log.text(), HasSubstr("记不住上次选的导出目录"));
  // A second object falls back to the temporary folder, so nothing was kept for it.
  EXPECT_EQ(FolderMemory(temp.path() / "data" / "last", {temp.path()}).start_folder(), temp.path());
}

}  // namespace
}  // namespace orvi::host
