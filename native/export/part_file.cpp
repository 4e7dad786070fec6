#include "export/part_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>

#include "platform/platform.h"

namespace orvi::exporter {
namespace {

constexpr int kMostAttempts = 65536;
constexpr std::uint64_t kWriteBackStep = 8 * 1024 * 1024;

// Names that keep colliding may mean that a forked process shares our generator's state, so the
// fourth attempt starts from fresh system randomness.
constexpr int kReseedingAttempt = 3;

constexpr std::string_view kPrefix = ".orvi-part-";
constexpr std::size_t kRandomLength = 6;
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string random_name(int attempt) {
  thread_local std::mt19937_64 generator(platform::random_seed());
  if (attempt == kReseedingAttempt) generator.seed(platform::random_seed());
  std::uniform_int_distribution<std::size_t> position(0, kAlphabet.size() - 1);
  std::string name(kPrefix);
  for (std::size_t i = 0; i < kRandomLength; ++i) name += kAlphabet[position(generator)];
  return name;
}

bool is_part_file_name(std::string_view name) {
  return name.size() == kPrefix.size() + kRandomLength && name.starts_with(kPrefix) &&
         std::ranges::all_of(name.substr(kPrefix.size()),
                             [](char c) { return kAlphabet.find(c) != kAlphabet.npos; });
}

// Whether the name in the folder still stands for the open file.
bool names_file(int folder, const char* name, int file) {
  struct stat named, opened;
  return ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(file, &opened) == 0 &&
         named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

// False when a sweep took the new file in the moment before it was locked. A file system without
// locks is used unlocked: no sweep removes anything there.
bool hold(int folder, const char* name, int file) {
  if (::flock(file, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return false;
  return names_file(folder, name, file);
}

}  // namespace

std::unique_ptr<PartFile> PartFile::create(const std::filesystem::path& folder_path) {
  // Readable, so that it can be flushed.
  FileDescriptor folder(::open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const bool is_folder_readable = bool(folder);
  if (!folder && errno == EACCES) {
    folder = FileDescriptor(::open(folder_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
  for (int attempt = 0; folder && attempt < kMostAttempts; ++attempt) {
    std::string name = random_name(attempt);
    FileDescriptor file(
        ::openat(folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!file) {
      if (errno != EEXIST) break;
      continue;
    }
    if (!hold(folder.get(), name.c_str(), file.get())) continue;
    FileDescriptor lock(::fcntl(file.get(), F_DUPFD_CLOEXEC, 0));
    if (!lock) {
      ::unlinkat(folder.get(), name.c_str(), 0);
      break;
    }
    return std::unique_ptr<PartFile>(new PartFile(
        std::move(folder), is_folder_readable, std::move(name), std::move(file), std::move(lock)));
  }
  return nullptr;
}

void PartFile::remove_abandoned(const std::filesystem::path& folder_path) {
  const int folder = ::open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(folder), ::closedir);
  if (!listing) {
    ::close(folder);
    return;
  }
  while (const dirent* entry = ::readdir(listing.get())) {
    const char* name = entry->d_name;
    struct stat status;
    if (!is_part_file_name(name) || ::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode)) {
      continue;
    }
    const FileDescriptor file(
        ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // A lock that is taken means that a round still writes into the file.
    if (!file || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;
    // Unlinked while still locked, so that a round that has only just made the file loses it
    // before it can lock it, and makes another one.
    if (names_file(folder, name, file.get())) ::unlinkat(folder, name, 0);
  }
}

PartFile::PartFile(FileDescriptor folder, bool is_folder_readable, std::string name,
                   FileDescriptor file, FileDescriptor lock)
    : folder_(std::move(folder)),
      is_folder_readable_(is_folder_readable),
      name_(std::move(name)),
      file_(std::move(file)),
      lock_(std::move(lock)) {}

PartFile::~PartFile() {
  // Closed first: a network share keeps a deleted file around for as long as it is open.
  file_.close();
  lock_.close();
  if (!name_.empty()) ::unlinkat(folder_.get(), name_.c_str(), 0);
}

bool PartFile::append(std::string_view bytes) {
  if (write_all(file_.get(), bytes) != bytes.size()) return false;
  size_ += bytes.size();
  // Have the disk work while the download goes on, so that finish() has little left to wait for.
  if (size_ - write_back_start_ >= kWriteBackStep) {
    ::sync_file_range(file_.get(), write_back_start_, kWriteBackStep, SYNC_FILE_RANGE_WRITE);
    write_back_start_ += kWriteBackStep;
  }
  return true;
}

bool PartFile::finish() {
  // EINVAL is a file system that has no way to flush, not a failed write.
  const bool flushed = ::fdatasync(file_.get()) == 0 || errno == EINVAL;
  return file_.close() && flushed;
}

PartFile::Publication PartFile::publish(const std::string& name) {
  if (::renameat(folder_.get(), name_.c_str(), folder_.get(), name.c_str()) != 0) {
    return Publication::NotRenamed;
  }
  name_.clear();
  const bool flushed = flush_names();
  lock_.close();
  return flushed ? Publication::Published : Publication::NameNotFlushed;
}

// The file system flushes a folder's names only through a handle that reads the folder. Without
// one, syncfs on the file, which lies in the folder, flushes them with everything else there.
bool PartFile::flush_names() const {
  if (!is_folder_readable_) return ::syncfs(lock_.get()) == 0;
  return ::fsync(folder_.get()) == 0 || errno == EINVAL;  // EINVAL as in finish()
}

}  // namespace orvi::exporter
