/*
 * Closes descriptors at most once and writes through interruptions and partial writes.
 */
#include "base/file_descriptor.h"

#include <unistd.h>

#include <cerrno>

namespace orvi {

bool FileDescriptor::close() {
  // Set to -1 before closing, so a repeated call returns true without touching a reused number.
  return descriptor_ < 0 || ::close(std::exchange(descriptor_, -1)) == 0;
}

std::size_t write_all(int descriptor, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(descriptor, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    done += written;
  }
  // Less than bytes.size() means a write failed.
  return done;
}

std::error_code last_system_error() {
  return {errno, std::generic_category()};
}

}  // namespace orvi
