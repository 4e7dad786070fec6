/*
 * Reports whether HEIF can be decoded and whether the two codec packages are installed, judged by
 * the names of subkeys in the registry. The user's list is tried before the classes root, and the
 * first that is not empty decides alone.
 */
#include "shell/codec_probe.h"

#include <algorithm>

namespace orvi::shell {
namespace {

std::optional<std::vector<std::string>> installed_packages(const Registry& registry) {
  const std::string repository =
      R"(Local Settings\Software\Microsoft\Windows\CurrentVersion\AppModel\Repository\Packages)";
  const std::pair<Registry::Root, std::string> places[] = {
      {Registry::Root::CurrentUser, R"(Software\Classes\)" + repository},
      {Registry::Root::ClassesRoot, repository}};
  for (const auto& [root, key] : places) {
    auto names = registry.subkey_names(root, key);
    if (names && !names->empty()) return names;
  }
  return std::nullopt;
}

}  // namespace

Json preview_codec_status(const CodecProbe& probe) {
  const auto packages = installed_packages(*probe.registry);
  const auto is_installed = [&](std::string_view prefix) -> Json {
    // Null tells the page that nothing is known, while false means that a list was read without
    // the package in it.
    if (!packages) return nullptr;
    // The prefixes end in an underscore, so a package whose name merely begins alike does not
    // match.
    return std::ranges::any_of(*packages, [&](auto& name) { return name.starts_with(prefix); });
  };
  return {{"platform", probe.platform},
          {"canDecodeHeif", probe.can_decode_heif()},
          {"heifInstalled", is_installed("Microsoft.HEIFImageExtension_")},
          {"hevcInstalled", is_installed("Microsoft.HEVCVideoExtension_")}};
}

}  // namespace orvi::shell
