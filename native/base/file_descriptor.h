// Ownership of a POSIX file descriptor.
#pragma once

#include <string_view>
#include <system_error>
#include <utility>

namespace orvi {

class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
  FileDescriptor(FileDescriptor&& other) noexcept
      : descriptor_(std::exchange(other.descriptor_, -1)) {}
  FileDescriptor& operator=(FileDescriptor other) noexcept {
    std::swap(descriptor_, other.descriptor_);
    return *this;
  }
  ~FileDescriptor() { close(); }

  explicit operator bool() const { return descriptor_ >= 0; }
  int get() const { return descriptor_; }

  // False when the system reports an error, which may be that of an earlier write.
  bool close();

 private:
  int descriptor_ = -1;
};

// Writes until all bytes are written or a write fails; answers how many were written.
// Safe in a signal handler.
std::size_t write_all(int descriptor, std::string_view bytes);

// errno as an error code.
std::error_code last_system_error();

}  // namespace orvi
