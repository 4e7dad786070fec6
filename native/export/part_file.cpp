#include "export/part_file.h"

#include <fcntl.h>
#include <unistd.h>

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

std::string random_name(int attempt) {
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 generator(platform::random_seed());
  if (attempt == kReseedingAttempt) generator.seed(platform::random_seed());
  std::uniform_int_distribution<std::size_t> position(0, kAlphabet.size() - 1);
  std::string name = ".orvi-part-";
  for (int i = 0; i < 6; ++i) name += kAlphabet[position(generator)];
  return name;
}

}  // namespace

std::unique_ptr<PartFile> PartFile::create(const std::filesystem::path& folder_path) {
  FileDescriptor folder(::open(folder_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  for (int attempt = 0; folder && attempt < kMostAttempts; ++attempt) {
    std::string name = random_name(attempt);
    FileDescriptor file(
        ::openat(folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (file) {
      return std::unique_ptr<PartFile>(
          new PartFile(std::move(folder), std::move(name), std::move(file)));
    }
    if (errno != EEXIST) break;
  }
  return nullptr;
}

PartFile::PartFile(FileDescriptor folder, std::string name, FileDescriptor file)
    : folder_(std::move(folder)), name_(std::move(name)), file_(std::move(file)) {}

PartFile::~PartFile() {
  // Closed first: a network share keeps a deleted file around for as long as it is open.
  file_.close();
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

bool PartFile::publish(const std::string& name) {
  if (::renameat(folder_.get(), name_.c_str(), folder_.get(), name.c_str()) != 0) return false;
  name_.clear();
  return true;
}

}  // namespace orvi::exporter
