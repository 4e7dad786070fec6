/*
 * Answers the shell's questions about the system through environment variables and Linux calls.
 * Failures of the lookups come back as Result values, whereas random_seed falls back to another
 * source and the registry simply reports no keys. No state is kept between calls.
 */
#include "platform/platform.h"

#include <sys/random.h>
#include <sys/statvfs.h>

#include <chrono>
#include <cstdlib>

#include "base/file_descriptor.h"

namespace orvi::platform {
namespace {

class AbsentRegistry : public shell::Registry {
  std::optional<std::vector<std::string>> subkey_names(Root, const std::string&) const override {
    return std::nullopt;
  }
};

// A relative path in these variables is invalid and counts as none.
std::optional<std::filesystem::path> folder_from_environment(const char* name) {
  const char* value = std::getenv(name);
  // An empty value fails this test too, as its first character is the terminating null.
  if (!value || value[0] != '/') return std::nullopt;
  return value;
}

}  // namespace

std::string PlatformError::display() const {
  // Indexed by the value of Kind, so the order must follow that of the enumeration.
  constexpr const char* kPrefixes[] = {"平台不允许打开该 URL：", "平台调用失败：",
                                       "平台按设计不做这件事："};
  return kPrefixes[static_cast<int>(kind)] + text;
}

Result<std::filesystem::path, std::runtime_error> data_folder(const std::string& identifier) {
  if (const auto data_home = folder_from_environment("XDG_DATA_HOME"))
    return *data_home / identifier;
  if (const auto home = folder_from_environment("HOME")) return *home / ".local/share" / identifier;
  return std::runtime_error("neither XDG_DATA_HOME nor HOME names a folder");
}

Result<std::uint64_t, PlatformError> volume_free_space(const std::string& path) {
  struct statvfs volume;
  if (::statvfs(path.c_str(), &volume) != 0) {
    return PlatformError{PlatformError::Kind::FailedCall, last_system_error().message()};
  }
  // Some network and FUSE volumes answer with zeros, which does not mean that they are full.
  if (volume.f_blocks == 0) {
    return PlatformError{PlatformError::Kind::FailedCall, "the volume does not report its size"};
  }
  // Widened before multiplying. f_bavail counts units of f_frsize: 1000 free units of 4096 bytes
  // give 4,096,000.
  return std::uint64_t{volume.f_bavail} * volume.f_frsize;
}

std::uint64_t random_seed() {
  std::uint64_t seed;
  // GRND_NONBLOCK makes the call fail rather than wait while the system's random source is not
  // ready; the clock then supplies the seed.
  if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) == sizeof seed) return seed;
  return std::chrono::steady_clock::now().time_since_epoch().count();
}

std::shared_ptr<const shell::Registry> system_registry() {
  return std::make_shared<AbsentRegistry>();
}

}  // namespace orvi::platform
