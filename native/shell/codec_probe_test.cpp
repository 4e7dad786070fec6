/*
 * Checks the choice of package list and the matching of names against a registry with two fixed
 * lists. The expected JSON is compared as text, so the order of the members counts as well.
 */
#include "shell/codec_probe.h"

#include "testing/test_support.h"

namespace orvi::shell {
namespace {

using Names = std::optional<std::vector<std::string>>;

struct FakeRegistry : Registry {
  FakeRegistry(Names user, Names classes) : user(user), classes(classes) {}

  Names subkey_names(Root root, const std::string& key) const override {
    // Each root needs its own form of the path: the user's key goes through Software\Classes,
    // which the classes root already stands for.
    EXPECT_THAT(key, StartsWith(root == Root::CurrentUser ? R"(Software\Classes\Local Settings\)"
                                                          : R"(Local Settings\)"));
    return root == Root::CurrentUser ? user : classes;
  }

  Names user, classes;
};

TEST(CodecProbe, TheFirstReadablePackageListDecidesByPrefix) {
  const Names heif = std::vector{"Other"s, "Microsoft.HEIFImageExtension_"s};
  // Only the first name may match: the second differs in case and the third lacks the underscore.
  const Names hevc =
      std::vector{"Microsoft.HEVCVideoExtension_2.0_x64"s, "microsoft.heifimageextension_1"s,
                  "Microsoft.HEIFImageExtension"s};
  const Names empty = std::vector<std::string>();
  // In the first case the user's list decides, so the HEVC package in the other list goes unseen.
  // In the second an empty user list gives way to the other. In the third neither list has a name,
  // and both flags are null.
  const std::tuple<Names, Names, const char*> cases[] = {
      {heif, hevc, R"("heifInstalled":true,"hevcInstalled":false})"},
      {empty, hevc, R"("heifInstalled":false,"hevcInstalled":true})"},
      {std::nullopt, empty, R"("heifInstalled":null,"hevcInstalled":null})"},
  };
  for (const auto& [user, classes, flags] : cases) {
    const CodecProbe probe{"linux", std::make_shared<FakeRegistry>(user, classes),
                           [] { return true; }};
    EXPECT_EQ(json_text(preview_codec_status(probe)),
              concat(R"({"platform":"linux","canDecodeHeif":true,)", flags));
  }
}

}  // namespace
}  // namespace orvi::shell
