/*
 * Compares the embedded files with the page folder they were built from, and tries the icon
 * decoder on the real icon and on bytes that are no PNG.
 */
#include "context/context.h"

#include "log/crash.h"
#include "testing/test_support.h"

namespace orvi::context {
namespace {

TEST(Context, EveryBuiltFileComesBackUnderItsKey) {
  const auto assets = generate_context().assets;
  std::vector<std::string> built;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(ORVI_PAGE_FOLDER)) {
    if (!entry.is_regular_file()) continue;
    built.push_back("/" + entry.path().lexically_relative(ORVI_PAGE_FOLDER).string());
    EXPECT_TRUE(assets->find(built.back()) == read_file(entry.path())) << built.back();
  }
  EXPECT_THAT(assets->keys(), AllOf(testing::UnorderedElementsAreArray(built),
                                    Contains("/index.html"), Contains("/icon.svg")));
  EXPECT_EQ(assets->find("index.html"), std::nullopt);
  // A SHA-256 digest has 32 bytes, which Base64 writes as 43 characters and one "=".
  EXPECT_THAT(assets->script_digests(),
              AllOf(Not(IsEmpty()), testing::Each(testing::MatchesRegex("'sha256-.{43}='"))));
}

TEST(Context, TheIconIsOpaqueOnlyOnItsTileAndABrokenOneIsFatal) {
  const shell::Icon icon = generate_context().window_icon;
  // Each pixel takes four bytes, with alpha as the last, hence the 3. `at` throws if the pixel
  // data is shorter than the size claims.
  const auto alpha_at = [&](int x, int y) { return icon.rgba.at((y * icon.width + x) * 4 + 3); };
  EXPECT_EQ(alpha_at(0, 0), '\0');
  EXPECT_EQ(alpha_at(icon.width / 2, icon.height / 2), '\xFF');

  EXPECT_THAT([] { load_window_icon("no image"); },
              testing::ThrowsMessage<logging::Panic>(StartsWith(
                  "failed to load the default window icon from the application icon resource: ")));
}

}  // namespace
}  // namespace orvi::context
