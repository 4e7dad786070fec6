// The services of the operating system, in their Linux form.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/result.h"
#include "shell/codec_probe.h"

namespace orvi::platform {

inline constexpr const char* kName = "linux";

struct PlatformError {
  enum class Kind { RefusedLink, FailedCall, NotOffered };

  std::string display() const;

  Kind kind;
  std::string text;
};

// $XDG_DATA_HOME, else ~/.local/share, then the identifier. It need not exist yet.
Result<std::filesystem::path, std::runtime_error> data_folder(const std::string& identifier);

// The bytes that the calling user may still write on the volume that holds `path`.
Result<std::uint64_t, PlatformError> volume_free_space(const std::string& path);

// Eight bytes of the system's randomness.
std::uint64_t random_seed();

// Linux has no registry: no key of this one can be opened.
std::shared_ptr<const shell::Registry> system_registry();

}  // namespace orvi::platform
