// preview_codec_status: whether HEIF pictures can be decoded here, and whether the two codec
// packages that Windows needs for it are installed.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace orvi::shell {

// Read-only access to the system's registry.
class Registry {
 public:
  enum class Root { CurrentUser, ClassesRoot };

  virtual ~Registry() = default;

  // Absent when the key cannot be opened or not all of its subkeys can be listed.
  virtual std::optional<std::vector<std::string>> subkey_names(Root root,
                                                               const std::string& key) const = 0;
};

struct CodecProbe {
  std::string platform;
  std::shared_ptr<const Registry> registry;
  std::function<bool()> can_decode_heif;
};

// Probes anew on every call. The package flags are null when no package list can be read.
Json preview_codec_status(const CodecProbe& probe);

}  // namespace orvi::shell
